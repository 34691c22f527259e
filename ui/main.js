// The page script: the list of added files, the flows that change it (adding,
// cleaning, emptying, opening cards, the drop highlight, the update check) and
// render, the one place that writes the list into the document.
import { barState, card, mergeResults, pathsToClean, progressText, unlisted } from "./list.mjs";

const { invoke, listen } = window.blanko;

// The page's whole state; it lives as long as the page.
let files = [];
let busy = false;
// While busy: the running command, and how far it has come.
let progress = null;
const expanded = new Set();
// The cards in the list, by path, with the entry each was made from. A card is
// made again only when its entry changed; opening one only switches its class,
// so a list of ten thousand stays quick.
let shownCards = new Map();

const el = (id) => document.getElementById(id);

function show(element, shown) {
  element.classList.toggle("hidden", !shown);
}

function render() {
  const listed = files.length > 0;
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

// New cards for the given entries, made from one piece of HTML: one parse for
// a thousand cards instead of a thousand parses.
function cardElements(entries) {
  const holder = document.createElement("template");
  holder.innerHTML = entries.map((entry) => card(entry, expanded)).join("");
  return [...holder.content.children];
}

// The list's cards in the order of `files`: unchanged entries keep their
// element, changed ones get a new one, and the list's children are replaced
// only when the order or the set of cards changed.
function renderCards() {
  const list = el("list");
  const changed = files.filter((entry) => shownCards.get(entry.path)?.entry !== entry);
  const made = cardElements(changed).values();
  const next = new Map();
  const elements = files.map((entry) => {
    const known = shownCards.get(entry.path);
    if (known?.entry === entry) {
      showOpen(known.element, expanded.has(entry.path));
      next.set(entry.path, known);
      return known.element;
    }
    const element = made.next().value;
    known?.element.replaceWith(element);
    next.set(entry.path, { entry, element });
    return element;
  });
  shownCards = next;
  const children = list.children;
  if (children.length === elements.length && elements.every((element, i) => children[i] === element)) return;
  const ordered = document.createDocumentFragment();
  for (const element of elements) ordered.append(element);
  list.replaceChildren(ordered);
}

// A card opened or closed shows its technical block closed, as a card made anew does.
function showOpen(element, open) {
  if (element.classList.contains("open") === open) return;
  element.classList.toggle("open", open);
  element.querySelector(".chevron").textContent = open ? "▾" : "▸";
  const technical = element.querySelector("details.tech");
  if (technical) technical.open = false;
}

// The given cards open or closed as `expanded` says, and the list bar's
// "Alle ausklappen"/"Alle einklappen" with them.
function renderOpenCards(paths) {
  for (const path of paths) {
    const shown = shownCards.get(path);
    if (shown) showOpen(shown.element, expanded.has(path));
  }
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
  });
}

function emptyList() {
  files = [];
  expanded.clear();
  render();
}

function toggleAll() {
  if (files.some((entry) => !expanded.has(entry.path))) {
    for (const entry of files) expanded.add(entry.path);
  } else {
    expanded.clear();
  }
  renderOpenCards(files.map((entry) => entry.path));
}

function toggleCard(event) {
  // The technical block's summary opens and closes its own block.
  if (event.target.closest("summary")) return;
  const head = event.target.closest(".card-head");
  if (!head) return;
  const path = head.closest(".card").dataset.path;
  if (expanded.has(path)) expanded.delete(path);
  else expanded.add(path);
  renderOpenCards([path]);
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

start();
