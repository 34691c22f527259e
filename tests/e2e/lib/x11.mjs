// Looking at the X display from outside the program: xdotool, xprop, xwininfo
// and ImageMagick's import, each run without a shell.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { waitFor } from "./processes.mjs";

const run = promisify(execFile);

export async function x11(display, program, args) {
  const { stdout } = await run(program, args, { env: { ...process.env, DISPLAY: display.name } });
  return stdout;
}

// The id of the mapped window whose title is exactly `title`.
export function findWindow(display, title) {
  return waitFor(async () => {
    const ids = await x11(display, "xdotool", ["search", "--onlyvisible", "--name", `^${title}$`])
      .catch(() => "");
    return ids.trim().split("\n").filter(Boolean)[0];
  }, { what: `the window "${title}"` });
}

export async function windowGeometry(display, id) {
  const info = await x11(display, "xwininfo", ["-id", id]);
  const value = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"),
    width: value("Width"), height: value("Height"),
  };
}

export { run };
