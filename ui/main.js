// The page script: the list of added files, the flows that change it (adding,
// cleaning, emptying, opening cards, the drop highlight, the update check) and
// render, the one place that writes the list into the document.
import { barState, card, mergeResults, pathsToClean, progressText, unlisted } from "./list.mjs";
import {
  CARD_GAP,
  cardAt,
  cardShape,
  cardsBetween,
  cardTops,
  covers,
  expectedHeight,
  learnHeight,
} from "./list_window.mjs";

const { invoke, listen } = window.blanko;

// The page's whole state; it lives as long as the page.
let files = [];
let busy = false;
// While busy: the running command, and how far it has come.
let progress = null;
const expanded = new Set();
// The entries whose technical block the user opened, kept while their card
// scrolls out of the document and back; opening or closing a card closes it.
const technicalOpen = new Set();

// The list in the document: only the cards near the visible part of the
// main region are made (list_window.mjs), the rest is room above and below
// them. `tops` are where the cards lie within the list as the document shows
// them now; `shown` the made cards [start, end) with their elements.
let tops = cardTops([]);
let shown = { start: 0, end: 0, elements: new Map() };
const entryOf = new WeakMap();
// Laid-out heights: by entry, with the shape it had, and by shape.
let measured = new WeakMap();
let knownHeights = new Map();
let measuredWidth = 0;

const el = (id) => document.getElementById(id);

function show(element, shown) {
  element.classList.toggle("hidden", !shown);
}

function render() {
  const listed = files.length > 0;
  document.body.classList.toggle("busy", busy);
  show(el("empty"), !listed);
  for (const id of ["list", "listbar", "actionbar"]) show(el(id), listed);
  renderCards();
  if (listed) {
    const bars = barState(files, { busy, expanded, progress });
    el("count").textContent = bars.count;
    el("toggle-all").textContent = bars.toggleAll;
    const clean = el("clean");
    show(clean, !bars.clean.hidden);
    if (!bars.clean.hidden) {
      clean.disabled = bars.clean.disabled;
      clean.textContent = bars.clean.text;
    }
  }
  renderProgress();
}

// Each entry's shapes closed, open, and open with its technical block open,
// made once: an entry never changes, only its card's state does. Ten
// thousand cards are gone through on every change of the list.
const shapesOf = new WeakMap();

function shapeOf(entry) {
  let shapes = shapesOf.get(entry);
  if (!shapes) {
    shapes = [cardShape(entry, false, false), cardShape(entry, true, false), cardShape(entry, true, true)];
    shapesOf.set(entry, shapes);
  }
  if (!expanded.has(entry.path)) return shapes[0];
  return technicalOpen.has(entry) ? shapes[2] : shapes[1];
}

// Every card's height as last laid out, or as expected where its shape changed
// since or it was never made.
function cardHeights() {
  const expected = new Map();
  return files.map((entry) => {
    const shape = shapeOf(entry);
    const known = measured.get(entry);
    if (known?.shape === shape) return known.height;
    if (!expected.has(shape)) expected.set(shape, expectedHeight(shape, knownHeights));
    return expected.get(shape);
  });
}

// New cards for the given entries, made from one piece of HTML: one parse for
// all the cards that come into view at once.
function cardElements(entries) {
  const holder = document.createElement("template");
  holder.innerHTML = entries.map((entry) => card(entry, expanded)).join("");
  const elements = [...holder.content.children];
  elements.forEach((element, i) => {
    entryOf.set(element, entries[i]);
    if (technicalOpen.has(entries[i])) element.querySelector("details.tech").open = true;
  });
  return elements;
}

// The cards [start, end) in the document, in list order, with the room of the
// cards before and after them: a card that stays keeps its element (and its
// technical block), a card whose entry changed is made anew.
function placeCards(start, end) {
  const list = el("list");
  const entries = files.slice(start, end);
  const made = cardElements(entries.filter((entry) => !shown.elements.has(entry))).values();
  const elements = new Map();
  const ordered = entries.map((entry) => {
    let element = shown.elements.get(entry);
    if (element) showOpen(element, entry);
    else element = made.next().value;
    elements.set(entry, element);
    return element;
  });
  // Only the cards that leave or come are taken out or put in: a card that
  // stays in the document is neither laid out nor drawn anew. A card leaving with
  // the focus (its technical block's summary) hands it to the main region,
  // so the keys go on scrolling.
  for (const [entry, element] of shown.elements) {
    if (elements.has(entry)) continue;
    if (element.contains(document.activeElement)) el("drop").focus({ preventScroll: true });
    element.remove();
  }
  let next = list.firstElementChild;
  for (const element of ordered) {
    if (element === next) next = next.nextElementSibling;
    else list.insertBefore(element, next);
  }
  shown = { start, end, elements };
  list.style.paddingTop = `${tops[start]}px`;
  list.style.paddingBottom = `${tops[tops.length - 1] - tops[end]}px`;
}

// Notes the heights the made cards were laid out with; true when one differs
// from what `tops` assumed.
function measureCards() {
  let changed = false;
  let i = shown.start;
  for (const [entry, element] of shown.elements) {
    const height = element.getBoundingClientRect().height;
    const shape = shapeOf(entry);
    measured.set(entry, { shape, height });
    learnHeight(knownHeights, shape, height);
    if (Math.abs(tops[i + 1] - tops[i] - CARD_GAP - height) > 0.5) changed = true;
    i += 1;
  }
  return changed;
}

// The band around the visible part of the main region whose cards are made:
// a screenful above and below, so scrolling finds them there.
const bandMargin = (viewHeight) => Math.max(400, viewHeight);

// Brings the document's cards in line with the list and the scroll position.
// The card at the top of the view stays where it is on the screen, whatever
// the heights above it turn out to be once laid out.
function renderCards() {
  const list = el("list");
  if (files.length === 0) {
    list.replaceChildren();
    list.style.paddingTop = list.style.paddingBottom = "";
    tops = cardTops([]);
    shown = { start: 0, end: 0, elements: new Map() };
    return;
  }
  const region = el("drop");
  const width = list.clientWidth;
  if (width !== measuredWidth) {
    // Lines wrap elsewhere at another width: every height is a guess again.
    measured = new WeakMap();
    knownHeights = new Map();
    measuredWidth = width;
  }
  const listTop = list.offsetTop;
  const viewHeight = region.clientHeight;
  const seenTop = region.scrollTop - listTop;
  const anchor = Math.min(cardAt(tops, seenTop), files.length - 1);
  const anchorOffset = anchor < tops.length - 1 ? tops[anchor] - seenTop : -seenTop;
  const margin = bandMargin(viewHeight);
  tops = cardTops(cardHeights());
  // The first pass makes the cards the expected heights bring into the band;
  // once they are laid out, the next one fills what their true heights left.
  for (let pass = 0; pass < 3; pass += 1) {
    const viewTop = tops[anchor] - anchorOffset;
    const [start, end] = cardsBetween(tops, viewTop - margin, viewTop + viewHeight + margin);
    placeCards(start, end);
    const scrollTop = Math.max(0, viewTop + listTop);
    if (Math.abs(region.scrollTop - scrollTop) > 0.5) region.scrollTop = scrollTop;
    if (!measureCards()) return;
    tops = cardTops(cardHeights());
  }
  placeCards(shown.start, shown.end);
  region.scrollTop = Math.max(0, tops[anchor] - anchorOffset + listTop);
}

// On scrolling: new cards only once the band of made cards no longer
// reaches a half margin beyond the view.
function followScroll() {
  if (files.length === 0) return;
  const region = el("drop");
  const viewTop = region.scrollTop - el("list").offsetTop;
  const viewHeight = region.clientHeight;
  const reach = bandMargin(viewHeight) / 2;
  if (!covers(tops, [shown.start, shown.end], viewTop - reach, viewTop + viewHeight + reach)) renderCards();
}

// A card shows open or closed as `expanded` says. Opened or closed, it shows
// its technical block closed, as a card made anew does.
function showOpen(element, entry) {
  const open = expanded.has(entry.path);
  if (element.classList.contains("open") === open) return;
  element.classList.toggle("open", open);
  element.querySelector(".chevron").textContent = open ? "▾" : "▸";
  const technical = element.querySelector("details.tech");
  if (technical) technical.open = false;
  technicalOpen.delete(entry);
}

// The cards open or closed as `expanded` says, and the list bar's
// "Alle ausklappen"/"Alle einklappen" with them.
function renderOpenCards() {
  renderCards();
  el("toggle-all").textContent = barState(files, { busy, expanded, progress }).toggleAll;
}

// The summary line, and the progress line of the empty list: all that a
// progress event changes, so the cards stay as they are however many there
// are and however often the backend reports.
function renderProgress() {
  const line = el("progress");
  show(line, busy && progress !== null && files.length === 0);
  line.textContent = progress ? progressText(progress) : "";
  if (files.length > 0) el("summary").textContent = barState(files, { busy, expanded, progress }).summary;
}

// Starts a read or a clean: the page is busy until `work` has ended.
async function runBusy(command, work) {
  busy = true;
  progress = { command };
  render();
  try {
    await work();
  } catch (error) {
    console.error(error);
  } finally {
    busy = false;
    progress = null;
    render();
  }
}

async function addPaths(paths) {
  if (busy) return;
  const fresh = unlisted(files, paths);
  if (fresh.length === 0) return;
  await runBusy("read_metadata", async () => {
    const reports = await invoke("read_metadata", { paths: fresh });
    files = [...files, ...reports];
  });
}

async function pickFiles() {
  if (busy) return;
  try {
    const paths = await invoke("pick_files");
    if (paths.length > 0) await addPaths(paths);
  } catch (error) {
    console.error(error);
  }
}

async function cleanAll() {
  if (busy || files.length === 0) return;
  const paths = pathsToClean(files);
  if (paths.length === 0) return;
  const preserveMtime = el("preserve").checked;
  const workOnCopy = el("copy").checked;
  await runBusy("clean_files", async () => {
    const results = await invoke("clean_files", { paths, preserveMtime, workOnCopy });
    files = mergeResults(files, results);
    expanded.clear();
    technicalOpen.clear();
  });
}

function emptyList() {
  files = [];
  expanded.clear();
  technicalOpen.clear();
  render();
}

function toggleAll() {
  if (files.some((entry) => !expanded.has(entry.path))) {
    for (const entry of files) expanded.add(entry.path);
  } else {
    expanded.clear();
    technicalOpen.clear();
  }
  renderOpenCards();
}

// The user opened or closed a technical block: kept for its card, which is
// now of another height.
function noteTechnicalBlock(event) {
  const entry = entryOf.get(event.target.closest(".card"));
  if (!entry || event.target.open === technicalOpen.has(entry)) return;
  if (event.target.open) technicalOpen.add(entry);
  else technicalOpen.delete(entry);
  renderCards();
}

function toggleCard(event) {
  // The technical block's summary opens and closes its own block.
  if (event.target.closest("summary")) return;
  const head = event.target.closest(".card-head");
  if (!head) return;
  const path = head.closest(".card").dataset.path;
  if (expanded.has(path)) expanded.delete(path);
  else expanded.add(path);
  // Every card of the path opens or closes, and shows its technical block
  // closed, those out of the document too.
  for (const entry of technicalOpen) if (entry.path === path) technicalOpen.delete(entry);
  renderOpenCards();
}

async function checkForUpdate() {
  const button = el("update-btn");
  button.disabled = true;
  button.textContent = "Suche…";
  try {
    const version = await invoke("check_update");
    if (version) {
      if (confirm(`Update auf Version ${version} verfügbar. Jetzt installieren?`)) {
        button.textContent = "Installiere…";
        await invoke("install_update");
        alert("Update installiert. Bitte Blanko neu starten.");
      }
    } else {
      alert("Du bist auf dem aktuellen Stand.");
    }
  } catch (error) {
    alert(`Update-Prüfung nicht möglich:\n${error}`);
  } finally {
    button.disabled = false;
    button.textContent = "Nach Updates suchen";
  }
}

function start() {
  el("pick").addEventListener("click", pickFiles);
  el("pick2").addEventListener("click", pickFiles);
  el("clean").addEventListener("click", cleanAll);
  el("update-btn").addEventListener("click", checkForUpdate);
  el("reset").addEventListener("click", emptyList);
  el("toggle-all").addEventListener("click", toggleAll);
  el("list").addEventListener("click", toggleCard);
  el("list").addEventListener("toggle", noteTechnicalBlock, true);
  // The keys scroll what holds the focus, or else what was pressed last: a
  // card pressed and then scrolled out of the document would leave them
  // nothing to scroll. A press anywhere in the main region focuses it instead.
  el("drop").tabIndex = -1;
  el("drop").addEventListener("scroll", followScroll, { passive: true });
  // A new size of the main region (the window's, or the scroll bar's coming)
  // shows another band of cards, and may wrap their lines elsewhere.
  new ResizeObserver(() => {
    if (files.length > 0) renderCards();
  }).observe(el("drop"));

  // The backend's count of the running read or clean.
  listen("progress", ({ payload }) => {
    if (!busy || payload?.command !== progress?.command) return;
    progress = payload;
    renderProgress();
  });

  const drop = el("drop");
  listen("drag-enter", () => drop.classList.add("hover"));
  listen("drag-over", () => drop.classList.add("hover"));
  listen("drag-leave", () => drop.classList.remove("hover"));
  listen("drag-drop", (event) => {
    drop.classList.remove("hover");
    const paths = event.payload?.paths ?? [];
    if (paths.length > 0) addPaths(paths);
  });
  render();
}

// What the list holds beyond the cards in the document, for the window's
// tests: every entry's path, name and open state and where its card lies
// within the list. It changes nothing.
Object.defineProperty(window, "blankoList", {
  value: Object.freeze({
    cards: () =>
      files.map((entry, i) => ({
        path: entry.path,
        name: entry.name,
        open: expanded.has(entry.path),
        top: tops[i],
        height: tops[i + 1] - tops[i] - CARD_GAP,
      })),
  }),
});

start();
