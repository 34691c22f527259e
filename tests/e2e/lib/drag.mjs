// A real drag and drop under Xvfb: a small GTK window (drag_source) offers
// files as a URI list, and xdotool drags them with the mouse button held onto
// Blanko's window, which lies at the top left of the screen.
import { paths } from "./app.mjs";
import { startProcess, stopProcess } from "./processes.mjs";
import { findWindow, x11 } from "./x11.mjs";

const source = { x: 1200, y: 100 };
const grab = [source.x + 100, source.y + 100];
export const overBlanko = [520, 360];
export const grabPoint = grab;

// Shows the source window offering `offered`: a path ending in "/" offers
// the folder's entries, any other path offers itself. Gives a function that
// closes the window again.
export async function showDragSource(app, offered) {
  const child = startProcess(paths.dragSource, [offered, String(source.x), String(source.y)],
    { env: { ...process.env, DISPLAY: app.display.name, NO_AT_BRIDGE: "1" } });
  try {
    await findWindow(app.display, "Ziehquelle");
  } catch (error) {
    await stopProcess(child);
    throw error;
  }
  return () => stopProcess(child);
}

// Presses on the source and moves in small steps along `route` with the
// button held, the way a hand would, then lets go.
export async function drag(app, route) {
  const steps = ["mousemove", ...grab.map(String), "mousedown", "1", "sleep", "0.2",
    "mousemove", String(grab[0] - 10), String(grab[1]), "sleep", "0.2"];
  for (const [x, y] of route) steps.push("mousemove", String(x), String(y), "sleep", "0.25");
  steps.push("mouseup", "1", "sleep", "0.5");
  await x11(app.display, "xdotool", steps);
}

// Drops `offered` on the middle of Blanko's window.
export async function dropOnBlanko(app, offered) {
  const close = await showDragSource(app, offered);
  try {
    await drag(app, [[1100, 300], [900, 340], overBlanko, [overBlanko[0] + 5, overBlanko[1]]]);
  } finally {
    await close();
  }
}
