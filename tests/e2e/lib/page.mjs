// Reading the page the way a user sees it, and working it with WebDriver's
// clicks: which regions show, the texts of the bars and every card.
import fs from "node:fs";
import path from "node:path";

import { waitFor } from "./processes.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// What the window shows now. A region counts as shown when it takes room.
export function view(session) {
  return session.execute(`
    const el = (id) => document.getElementById(id);
    const shown = (element) => !!element && element.getClientRects().length > 0;
    const text = (element) => element ? element.textContent : null;
    const clean = el("clean");
    return {
      empty: shown(el("empty")),
      listbar: shown(el("listbar")),
      list: shown(el("list")),
      actionbar: shown(el("actionbar")),
      hover: el("drop").classList.contains("hover"),
      count: text(el("count")),
      toggleAll: text(el("toggle-all")),
      summary: text(el("summary")),
      clean: { shown: shown(clean), disabled: clean.disabled, text: text(clean) },
      update: { disabled: el("update-btn").disabled, text: text(el("update-btn")) },
      // Every listed file as the page holds it: a long list has only the
      // cards near the view in the document (see scrollToCard).
      listed: !shown(el("list")) ? [] : window.blankoList.cards(),
      // The cards in the document. A hidden list keeps its last cards, but
      // the user sees none.
      cards: !shown(el("list")) ? [] : [...document.querySelectorAll("#list > .card")].map((card) => ({
        path: card.dataset.path,
        name: text(card.querySelector(".fname")),
        kind: ["card-ok", "card-warn", "card-error"].find((c) => card.classList.contains(c)) ??
          "inspected",
        open: card.classList.contains("open"),
        bodyShown: shown(card.querySelector(".card-body")),
        middle: text(card.querySelector(".head-mid")).trim(),
        chips: [...card.querySelectorAll(".chip")].map((chip) => chip.lastChild.textContent),
        badge: text(card.querySelector(".badge")),
        chevron: text(card.querySelector(".chevron")),
        // The text as laid out when the body shows, else its bare text.
        body: card.querySelector(".card-body").innerText.trim(),
        techOpen: card.querySelector("details.tech")?.open ?? null,
      })),
    };`);
}

export function waitForView(session, predicate, what, timeout = 60000) {
  return waitFor(async () => {
    const now = await view(session);
    return predicate(now) ? now : null;
  }, { what, timeout, interval: 200 });
}

// Scrolls the main region the way a person would until the card of `path`
// lies at the top of the view (or as near as the list's end allows), and
// waits until the page has made it.
export async function scrollToCard(session, path, index = 0) {
  await session.execute(`
    const [path, index] = arguments;
    const card = window.blankoList.cards().filter((c) => c.path === path)[index];
    const list = document.getElementById("list");
    document.getElementById("drop").scrollTop = list.offsetTop + card.top;`, [path, index]);
  return waitFor(() => session.execute(`
    const region = document.getElementById("drop").getBoundingClientRect();
    const card = [...document.querySelectorAll("#list > .card")]
      .filter((c) => c.dataset.path === arguments[0])[arguments[1]];
    const box = card?.getBoundingClientRect();
    return !!box && box.top < region.bottom && box.bottom > region.top;`, [path, index]),
  { what: `the card of ${path} in view`, interval: 50 });
}

// A WebDriver click on the element that `selector` finds: scrolled into
// view and pressed where it shows, as a pointer would.
export async function click(session, selector) {
  const element = await session.command("POST", "/element",
    { using: "css selector", value: selector });
  await session.command("POST", `/element/${element[ELEMENT]}/click`, {});
}

// The text of the message box or confirmation open over the page, once one is.
export function promptText(session) {
  return waitFor(() => session.command("GET", "/alert/text").catch(() => null),
    { what: "a dialog of the page" });
}

// A picture of the page as the window shows it, kept under the build tree's
// test output. WebDriver draws it from the page as it is now; the X display
// may lag behind a change by a second or more on a busy machine.
export async function screenshot(app, name) {
  const folder = process.env.BLANKO_E2E_OUTPUT;
  if (!folder) return;
  fs.mkdirSync(folder, { recursive: true });
  const picture = await app.session.command("GET", "/screenshot");
  fs.writeFileSync(path.join(folder, name), Buffer.from(picture, "base64"));
}
