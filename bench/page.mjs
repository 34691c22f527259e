// How quick the page stays with a long list: the real window under Xvfb lists
// FILES small photos (default 10000, dropped as one folder) and times what a
// person does with them — opening one card, "Alle ausklappen", "Alle
// einklappen" and one progress step while a further drop is being read.
// Each time runs from the action, on a page at rest, to the next painted
// frame; the listing time runs from the drop until every file is listed and
// the list is drawn.
//   node bench/page.mjs [FILES]      (after scripts/build; bench/run calls it at its end)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const build = path.join(root, "build");
process.env.BLANKO_BINARY ??= path.join(build, "backend/shell/blanko");
process.env.BLANKO_DRAG_SOURCE ??= path.join(build, "tests/e2e/drag_source");
process.env.BLANKO_CLI ??= path.join(build, "blanko-cli");
process.env.BLANKO_FIXTURE ??= path.join(build, "tests/blanko-fixture");
for (const program of [process.env.BLANKO_BINARY, process.env.BLANKO_DRAG_SOURCE, process.env.BLANKO_FIXTURE]) {
  if (!fs.existsSync(program)) {
    console.error(`build first (scripts/build): ${program} is missing`);
    process.exit(1);
  }
}
const { launchBlanko } = await import("../tests/e2e/lib/app.mjs");
const { dropOnBlanko } = await import("../tests/e2e/lib/drag.mjs");
const { makeJpeg } = await import("../tests/e2e/lib/fixtures.mjs");
const { waitFor } = await import("../tests/e2e/lib/processes.mjs");

const count = Number(process.argv[2] ?? 10000);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "blanko-bench-page-"));

// `folder` holding `n` copies of one small tagged photo.
function photoFolder(name, n) {
  const folder = path.join(work, name);
  fs.mkdirSync(folder);
  const model = makeJpeg(work, `${name}.jpg`, ["-Artist=Erika Mustermann", "-Model=Kamera X",
    "-DateTimeOriginal=2023:07:14 10:00:00", "-GPSLatitude=48.1", "-GPSLatitudeRef=N"]);
  for (let i = 0; i < n; i += 1) fs.copyFileSync(model, path.join(folder, `foto-${i}.jpg`));
  return folder;
}

// Runs `action` (page script) and gives the milliseconds until it was laid
// out, until the frame after it was laid out and painted (the figure that
// counts), and until the frame after that one began, which waits for the
// compositor to have put the first on the screen.
const timed = (session, action) => session.executeAsync(`
  const done = arguments[0];
  const start = performance.now();
  ${action};
  document.body.getBoundingClientRect();
  const laidOut = performance.now() - start;
  requestAnimationFrame(() => setTimeout(() => {
    const painted = performance.now() - start;
    requestAnimationFrame(() => done([laidOut, painted, performance.now() - start]));
  }, 0));`);

// The page's next frame: what was asked of it before is drawn.
const nextFrame = (session) => session.executeAsync(`
  const done = arguments[0];
  requestAnimationFrame(() => setTimeout(done, 0));`);

// Each action starts from a page at rest, as a person's next click does: the
// figure is the action's own, not what is left of the one before.
const rest = () => new Promise((resolve) => setTimeout(resolve, 1000));

// The cards listed: the page makes only those near the view, and tells of all.
const cardCount = (session) => session.execute(`return window.blankoList.cards().length;`);

// The largest resident size the process has had, as Linux counts it.
function peakMemory(pid) {
  try {
    const kilobytes = Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
    return `${(kilobytes / 1024).toFixed(0)} MB`;
  } catch {
    return "unknown";
  }
}

let app;
try {
  const many = photoFolder("viele", count);
  const more = photoFolder("mehr", 2000);
  app = await launchBlanko({ scriptTimeout: 600000 });
  const session = app.session;
  let started = Date.now();
  await dropOnBlanko(app, many);
  await waitFor(async () => (await cardCount(session)) === count,
    { what: `${count} cards`, timeout: 30 * 60000, interval: 1000 });
  await nextFrame(session);
  const listing = (Date.now() - started) / 1000;

  const figures = [];
  const measure = async (label, action) => {
    await rest();
    figures.push([label, await timed(session, action)]);
  };
  await measure("eine Karte öffnen", `document.querySelector("#list > .card .card-head").click()`);
  await measure("eine Karte schließen", `document.querySelector("#list > .card .card-head").click()`);
  await measure("Alle ausklappen", `document.getElementById("toggle-all").click()`);
  await measure("Alle einklappen", `document.getElementById("toggle-all").click()`);
  // A progress step needs a running read: the further drop keeps the page busy.
  started = Date.now();
  await dropOnBlanko(app, more);
  await waitFor(() => session.execute(`return document.getElementById("clean").disabled;`),
    { what: "the second read", timeout: 60000 });
  await measure("ein Fortschrittsschritt", `window.__blankoEmit("progress",
    JSON.stringify({ command: "read_metadata", done: 1, total: 2000 }))`);

  const load = os.loadavg().map((value) => value.toFixed(2)).join(" ");
  console.log(`page with ${count} cards (listed in ${listing.toFixed(1)} s; load ${load}; ` +
    `the web process's peak memory ${peakMemory(app.webProcessPid())}):`);
  for (const [label, [laidOut, ms, onScreen]] of figures) {
    console.log(`  ${label.padEnd(26)} ${ms.toFixed(1).padStart(8)} ms${ms < 100 ? "" : "  (over 100 ms)"}` +
      `  (laid out after ${laidOut.toFixed(1)} ms; on screen, the next frame began, after ` +
      `${onScreen.toFixed(1)} ms)`);
  }
} finally {
  await app?.close();
  fs.rmSync(work, { recursive: true, force: true });
}
