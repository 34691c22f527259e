// Blanko under test: a private X display, WebKitWebDriver on a free port with
// its own D-Bus session, and a WebDriver session that starts
// `blanko --automation` and drives its web view. Each test file starts its own,
// so test processes never share a display or a port.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { startDisplay } from "./display.mjs";
import { freePort, startProcess, stopProcess, waitFor } from "./processes.mjs";
import { request, Session } from "./webdriver.mjs";
import { x11 } from "./x11.mjs";

export const paths = {
  blanko: process.env.BLANKO_BINARY,
  cli: process.env.BLANKO_CLI,
  dragSource: process.env.BLANKO_DRAG_SOURCE,
};

// WebKitWebDriver on a free port of this machine, for programs on `display`.
export async function startDriver(display, home) {
  const port = await freePort();
  const env = {
    ...process.env,
    // A home of its own, so GTK's saved dialog settings and recent files of
    // earlier runs, or of the developer, never change what a test sees.
    HOME: home,
    XDG_CONFIG_HOME: `${home}/.config`,
    XDG_CACHE_HOME: `${home}/.cache`,
    XDG_DATA_HOME: `${home}/.local/share`,
    XDG_STATE_HOME: `${home}/.local/state`,
    DISPLAY: display.name,
    NO_AT_BRIDGE: "1", // no accessibility bus per test
    GTK_USE_PORTAL: "0", // the open dialog as a GTK window that xdotool can drive
  };
  delete env.WAYLAND_DISPLAY;
  // dbus-run-session gives the driver, and the program it starts, a bus of
  // their own that ends with them instead of one autolaunched per display.
  const driver = startProcess("dbus-run-session",
    ["--", "WebKitWebDriver", `--port=${port}`], { env });
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor(() => request(`${base}/status`, "GET").then((status) => status.ready),
      { what: "WebKitWebDriver" });
  } catch (error) {
    await stopProcess(driver);
    throw error;
  }
  return { base, env, process: driver, stop: () => stopProcess(driver) };
}

// A window manager on `display`, for tests of what a desktop does with the
// window (moving it for the program, maximising it); without one the X
// display shows the window bare at the top left.
async function startWindowManager(display, home) {
  const manager = startProcess("openbox", ["--sm-disable"], {
    env: { ...process.env, DISPLAY: display.name, HOME: home, XDG_CONFIG_HOME: `${home}/.config`,
      XDG_CACHE_HOME: `${home}/.cache` },
  });
  await waitFor(async () => /window id #/.test(
    await x11(display, "xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).catch(() => "")),
  { what: "the window manager" });
  return manager;
}

export async function launchBlanko({
  binary = paths.blanko, scriptTimeout = 120000, windowManager = false,
} = {}) {
  if (!binary) throw new Error("BLANKO_BINARY is not set");
  const display = await startDisplay();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "blanko-e2e-home-"));
  let driver;
  let manager;
  const app = {
    display, home, session: null,
    async close() {
      if (app.session) await app.session.delete().catch(() => {});
      await driver?.stop();
      await stopProcess(manager);
      await display.stop();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
  try {
    if (windowManager) manager = await startWindowManager(display, home);
    driver = await startDriver(display, home);
    app.driver = driver;
    app.session = await Session.create(driver.base, {
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    });
    await app.session.setScriptTimeout(scriptTimeout);
    // The page script is a module, run before the document counts as loaded.
    await waitFor(() => app.session.execute(
      "return document.readyState === 'complete' && !!window.blanko"),
      { what: "the page" });
  } catch (error) {
    error.message += `\n--- driver output ---\n${driver?.process.output ?? ""}`;
    await app.close();
    throw error;
  }
  app.invoke = (command, args) => invoke(app.session, command, args);
  app.programPid = () => descendantNamed(driver.process.pid, "blanko");
  // The process that lays out and draws the page ("WebKitWebProcess", cut to
  // the fifteen characters a process name keeps).
  app.webProcessPid = () => descendantNamed(driver.process.pid, "WebKitWebProces");
  return app;
}

// The id of the process called `name` below `ancestor`, read from /proc.
function descendantNamed(ancestor, name) {
  const parents = new Map();
  const names = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      // "pid (comm) state ppid ...": comm may hold spaces, so split after ")".
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(entry), Number(fields[1]));
      names.set(Number(entry), stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")));
    } catch { /* the process ended meanwhile */ }
  }
  for (const [pid, comm] of names) {
    if (comm !== name) continue;
    for (let parent = parents.get(pid); parent; parent = parents.get(parent)) {
      if (parent === ancestor) return pid;
    }
  }
  return undefined;
}

// Calls window.blanko.invoke in the page (without an argument object when
// `args` is undefined) and gives {value} or {error, type}.
export function invoke(session, command, args) {
  return session.executeAsync(`
    const [command, hasArgs, args, done] = arguments;
    window.blanko.invoke(command, ...(hasArgs ? [args] : [])).then(
      (value) => done({ value }),
      (error) => done({ error, type: typeof error }));`,
  [command, args !== undefined, args ?? null]);
}
