// Ending the program while it cleans: the window closes at once, but the
// process lets the running clean_files call finish, so every file is cleaned
// completely and no temporary file is left behind.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { launchBlanko } from "./lib/app.mjs";
import { makeJpeg, tempFolder } from "./lib/fixtures.mjs";
import { waitFor } from "./lib/processes.mjs";

let app;
before(async () => { app = await launchBlanko(); });
after(async () => { await app?.close(); });

const alive = (pid) => fs.existsSync(`/proc/${pid}`) &&
  !fs.readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");

test("a request to end while files are cleaned lets the cleaning finish first", async (t) => {
  const folder = tempFolder(t);
  const first = makeJpeg(folder, "bild-00.jpg", ["-Artist=Erika Mustermann"]);
  const files = [first];
  for (let i = 1; i < 12; ++i) {
    files.push(path.join(folder, `bild-${String(i).padStart(2, "0")}.jpg`));
    fs.copyFileSync(first, files.at(-1));
  }
  const firstWritten = fs.statSync(first).mtimeMs;
  const pid = app.programPid();
  assert.ok(pid, "the program's process was found");

  await app.session.execute(`
    window.blanko.invoke("clean_files", { paths: arguments[0], preserveMtime: false,
      workOnCopy: false });`, [files]);
  // Once the first file has been rewritten the cleaning is under way.
  await waitFor(() => fs.statSync(first).mtimeMs !== firstWritten, { what: "the first clean" });
  process.kill(pid, "SIGTERM");
  await waitFor(() => !alive(pid), { timeout: 60000, what: "the program to end" });

  const authors = execFileSync("exiftool", ["-q", "-s3", "-Artist", ...files], { encoding: "utf8" });
  assert.equal(authors.trim(), "", "every file was cleaned");
  assert.deepEqual(fs.readdirSync(folder).sort(), files.map((file) => path.basename(file)),
    "no temporary file remains");
});
