// Files for the tests: temporary folders and small JPEGs with tags.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export function tempFolder(t) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "blanko-e2e-"));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// A small JPEG made by ImageMagick, tagged by ExifTool ("-Artist=…" each).
export function makeJpeg(folder, name, tagAssignments = []) {
  const file = path.join(folder, name);
  execFileSync("/usr/bin/convert", ["-size", "48x32", "gradient:red-blue", file]);
  if (tagAssignments.length) {
    execFileSync("exiftool", ["-q", "-overwrite_original", ...tagAssignments, file]);
  }
  return file;
}

// Runs blanko-cli's invoke and gives the parsed answer.
export function cliInvoke(cli, command, args) {
  const output = execFileSync(cli, ["invoke", command, JSON.stringify(args)], {
    encoding: "utf8",
  });
  return JSON.parse(output);
}
