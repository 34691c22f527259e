// The top bar as the window's handle, with a window manager as on a desktop:
// a press and a drag on its free space or on the logo move the window, a
// press on the heading, the tagline or the update button does not, and a
// double click maximises the window and gives it back its size.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBlanko } from "./lib/app.mjs";
import { waitFor } from "./lib/processes.mjs";
import { findWindow, windowGeometry, x11 } from "./lib/x11.mjs";

let app;
let id;
before(async () => {
  app = await launchBlanko({ windowManager: true });
  id = await findWindow(app.display, "Blanko");
});
after(async () => { await app?.close(); });

const geometry = () => windowGeometry(app.display, id);

// A point on the screen inside the element, near its left end, where the
// heading and the tagline hold text.
async function pointOn(selector) {
  const { x, y } = await geometry();
  const [left, top] = await app.session.execute(`
    const box = document.querySelector(arguments[0]).getBoundingClientRect();
    return [box.left + Math.min(20, box.width / 2), box.top + box.height / 2];`, [selector]);
  return [Math.round(x + left), Math.round(y + top)];
}

async function pressAndDrag([x, y], [dx, dy]) {
  await x11(app.display, "xdotool", ["mousemove", String(x), String(y), "mousedown", "1",
    "sleep", "0.4", "mousemove", String(x + dx / 2), String(y + dy / 2), "sleep", "0.2",
    "mousemove", String(x + dx), String(y + dy), "sleep", "0.3", "mouseup", "1", "sleep", "0.4"]);
  // A drag over the texts selects them; the next press on the selection
  // would drag the selected text instead. A user clicks somewhere first.
  await app.session.execute("getSelection().removeAllRanges()");
}

test("a press on the heading, the tagline or the update button does not move the window",
  async () => {
    for (const selector of ["h1", ".brand-text p", "#update-btn"]) {
      const before = await geometry();
      await pressAndDrag(await pointOn(selector), [80, 50]);
      const after = await geometry();
      assert.deepEqual([after.x, after.y], [before.x, before.y], selector);
    }
  });

test("a press and a drag on the top bar's free space or on the logo move the window",
  async () => {
    // Left of the update button lies the top bar's free space; the logo
    // lets a press through to the brand group around it.
    for (const [selector, shift] of [["#update-btn", -120], [".logo", 0]]) {
      const before = await geometry();
      const [x, y] = await pointOn(selector);
      await pressAndDrag([x + shift, y], [80, 50]);
      await waitFor(async () => {
        const now = await geometry();
        return now.x === before.x + 80 && now.y === before.y + 50;
      }, { timeout: 5000, what: `the window moved by a press at ${selector}` }).catch(async (error) => {
        throw new Error(`${error.message}: ${JSON.stringify([before, await geometry()])}`);
      });
    }
  });

test("a double click on the top bar maximises the window, another gives its size back",
  async () => {
    const state = () => x11(app.display, "xprop", ["-id", id, "_NET_WM_STATE"]);
    const doubleClick = async () => {
      const [x, y] = await pointOn("#update-btn");
      await x11(app.display, "xdotool", ["mousemove", String(x - 120), String(y), "click",
        "--repeat", "2", "--delay", "120", "1", "sleep", "0.5"]);
    };
    const before = await geometry();
    await doubleClick();
    await waitFor(async () => /_NET_WM_STATE_MAXIMIZED_VERT.*_NET_WM_STATE_MAXIMIZED_HORZ|_NET_WM_STATE_MAXIMIZED_HORZ.*_NET_WM_STATE_MAXIMIZED_VERT/
      .test(await state()), { timeout: 5000, what: "the maximised window" });
    assert.ok((await geometry()).width > before.width);
    await doubleClick();
    await waitFor(async () => !/MAXIMIZED/.test(await state()),
      { timeout: 5000, what: "the window back at its size" });
    const restored = await geometry();
    assert.deepEqual([restored.width, restored.height], [before.width, before.height]);
  });
