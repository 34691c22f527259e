// Files for the tests: temporary folders, and photos, PDFs and Word documents
// made by blanko-fixture.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export function tempFolder(t) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "blanko-e2e-"));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// The fixture makers shared with the unit tests and the benchmarks.
function makeFixture(kind, file, ...rest) {
  const maker = process.env.BLANKO_FIXTURE;
  if (!maker) throw new Error("BLANKO_FIXTURE is not set");
  execFileSync(maker, [kind, file, ...rest]);
  return file;
}

// A small photo (48×32), tagged by ExifTool ("-Artist=…" each).
export function makeJpeg(folder, name, tagAssignments = []) {
  return makeFixture("jpeg", path.join(folder, name), ...tagAssignments);
}

// Runs blanko-cli's invoke and gives the parsed answer.
export function cliInvoke(cli, command, args) {
  const output = execFileSync(cli, ["invoke", command, JSON.stringify(args)], {
    encoding: "utf8",
  });
  return JSON.parse(output);
}

// A one-page PDF with author and title.
export function makePdf(folder, name) {
  return makeFixture("pdf", path.join(folder, name));
}

// A bitmap without any metadata of its own.
export function makeBmp(folder, name) {
  return makeFixture("bmp", path.join(folder, name));
}

// A Word document with creator, title and company in its property parts.
export function makeDocx(folder, name) {
  return makeFixture("docx", path.join(folder, name));
}
