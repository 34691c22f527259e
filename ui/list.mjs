// The file list as the page shows it: the category table, the card markup and
// the texts of the list bar and the action bar, worked out from the page's
// state without touching the document. main.js owns the state and the
// document; node's test runner imports this module as it is.

// The categories of private metadata, each a chip on the card. A pattern is
// tried on "group tag" of every private item, case-insensitively. What a
// document hides beneath its properties is listed under German names
// ("Kommentare · Autor", "Änderungen · Datum"), so each row takes the German
// words for its kind too, after ExifTool's English ones.
export const CATS = [
  { icon: "📍", label: "Standort", pattern: /gps|location|coordinate|standort|koordinat|breitengrad|längengrad|\bort\b/i },
  {
    icon: "👤",
    label: "Ersteller",
    // "creator" but not "creator tool", which is software.
    pattern:
      /artist|author|creator(?!\s*tool)|copyright|by-?line|owner|credit|rights|photographer|last\s*modified\s*by|autor|verfasser|\bersteller|urheber|person|initialen|benutzer|pfad|verlag|rechte|unterzeichn|kontakt/i,
  },
  { icon: "📷", label: "Gerät", pattern: /make|model|lens|serial|camera|hersteller|kamera|objektiv|seriennummer|drucker|gerät/i },
  // "date" but not the German "Datei" (a file).
  { icon: "🕒", label: "Datum", pattern: /date(?!i)|\btime\b|timestamp|datum|uhrzeit|zeitpunkt/i },
  {
    icon: "🛠",
    label: "Software",
    pattern: /software|producer|creator\s*tool|application|encoder|writing\s*app|muxing\s*app|toolkit|programm|anwendung/i,
  },
  {
    icon: "💬",
    label: "Text",
    pattern:
      /comment|description|title|subject|keyword|caption|headline|\bnote\b|company|kommentar|beschreibung|titel|betreff|stichwort|schlagwort|notiz|anmerkung|\btext\b|firma|vorlage|\bkennung|\bquelle|serienbrief|\bgrund\b|dateiname/i,
  },
];

// The file-name part of a path: everything after its last slash.
export function baseName(path) {
  const text = String(path);
  return text.slice(text.lastIndexOf("/") + 1);
}

const ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

// Any value as text that stays text inside markup and inside attribute values.
export function esc(value) {
  return String(value).replace(/[&<>"']/g, (character) => ESCAPES[character]);
}

export function categories(items) {
  const texts = (items ?? []).map((item) => `${item.group} ${item.tag}`);
  return CATS.filter((category) => texts.some((text) => category.pattern.test(text)));
}

export function chips(items) {
  const found = categories(items);
  if (found.length === 0) return "";
  const each = found.map(
    (category) => `<span class="chip"><span class="chip-i">${category.icon}</span>${category.label}</span>`,
  );
  return `<div class="chips">${each.join("")}</div>`;
}

export function metaRow(item) {
  const group = item.group ? `<span class="tag-group">${esc(item.group)}</span>` : "";
  return (
    `<li class="meta-row">${group}<span class="tag-name">${esc(item.tag)}</span>` +
    `<span class="tag-val">${esc(item.value)}</span></li>`
  );
}

function metaList(items, classes = "meta-list") {
  return `<ul class="${classes}">${items.map(metaRow).join("")}</ul>`;
}

const hasError = (entry) => typeof entry.error === "string" && entry.error !== "";

// What a card shows besides the name: its variant, the middle of its head,
// its badge and its body. The first kind whose rule holds wins.
function cardParts(entry) {
  if (hasError(entry)) {
    return {
      variant: "card-error",
      middle: `<div class="head-mid err-mid">⚠ Fehler</div>`,
      badge: `<span class="badge badge-error">Fehler</span>`,
      body: `<p class="err">${esc(entry.error)}</p>`,
    };
  }
  if (entry.cleaned && entry.ok) {
    const fields = entry.removed === 1 ? "Feld" : "Felder";
    const copyNote = entry.output
      ? `<p class="copy-note">Bereinigte Kopie gespeichert: <b>${esc(baseName(entry.output))}</b> (Original unverändert).</p>`
      : "";
    return {
      variant: "card-ok",
      middle: `<div class="head-mid ok-mid">✓ ${entry.removed} ${fields} entfernt</div>`,
      badge: `<span class="badge badge-ok">bereinigt</span>`,
      body:
        `<p class="ok-line">Alle privaten Metadaten entfernt. Verbleibend: nur technische Datei-Infos (unbedenklich).</p>` +
        copyNote,
    };
  }
  if (entry.cleaned) {
    const remaining = entry.remaining ?? [];
    return {
      variant: "card-warn",
      middle: `<div class="head-mid warn-mid">⚠ ${remaining.length} nicht entfernbar</div>`,
      badge: `<span class="badge badge-warn">Rest</span>`,
      body:
        `<p class="warn-line">${entry.removed} entfernt. Diese Felder ließen sich nicht entfernen (Format-bedingt):</p>` +
        metaList(remaining),
    };
  }
  const found = entry.private ?? [];
  const technical = entry.technical ?? [];
  const tech = technical.length
    ? `<details class="tech"><summary>${technical.length} technische Datei-Infos (unbedenklich)</summary>` +
      `${metaList(technical, "meta-list meta-list-tech")}</details>`
    : "";
  return {
    variant: "",
    middle: `<div class="head-mid">${chips(found)}</div>`,
    badge: found.length
      ? `<span class="badge badge-count">${found.length} privat</span>`
      : `<span class="badge badge-clean">sauber</span>`,
    body:
      (found.length ? metaList(found) : `<p class="none-line">Keine privaten Metadaten gefunden.</p>`) + tech,
  };
}

// One card; `expanded` is the set of paths whose cards are open.
export function card(entry, expanded) {
  const open = expanded.has(entry.path);
  const parts = cardParts(entry);
  const classes = ["card", parts.variant, open ? "open" : ""].filter(Boolean).join(" ");
  return (
    `<article class="${classes}" data-path="${esc(entry.path)}">` +
    `<div class="card-head"><span class="fname">${esc(entry.name)}</span>${parts.middle}${parts.badge}` +
    `<span class="chevron">${open ? "▾" : "▸"}</span></div>` +
    `<div class="card-body">${parts.body}</div></article>`
  );
}

const isDone = (entry) => entry.cleaned || hasError(entry);

// The private items still to be removed: those of the entries not cleaned.
export function privateCount(files) {
  return files.reduce((sum, entry) => sum + (entry.cleaned ? 0 : (entry.private ?? []).length), 0);
}

export function allExpanded(files, expanded) {
  return files.every((entry) => expanded.has(entry.path));
}

// How far the running read or clean has come: `progress` is the command that
// runs, with the files done and the files in all once the first progress
// event has told them.
export function progressText(progress) {
  const verb = progress.command === "clean_files" ? "Bereinige" : "Lese";
  if (progress.done == null || progress.total == null) return `${verb} …`;
  return `${verb} ${progress.done} von ${progress.total} …`;
}

// The texts and states of the list bar and the action bar for a non-empty
// list. `state` holds `busy`, `expanded` and, while busy, `progress`; the
// summary line then tells how far the work has come.
export function barState(files, { busy, expanded, progress = null }) {
  const bars = listBars(files, { busy, expanded });
  return busy && progress ? { ...bars, summary: progressText(progress) } : bars;
}

function listBars(files, { busy, expanded }) {
  const n = files.length;
  const bars = {
    count: n === 1 ? "1 Datei" : `${n} Dateien`,
    toggleAll: allExpanded(files, expanded) ? "Alle einklappen" : "Alle ausklappen",
  };
  if (files.some((entry) => entry.cleaned) && files.every(isDone)) {
    const k = files.filter((entry) => entry.cleaned && entry.ok).length;
    return { ...bars, summary: `Fertig: ${k} von ${n} bereinigt`, clean: { hidden: true } };
  }
  const p = privateCount(files);
  return {
    ...bars,
    summary: `${n} Datei(en) · ${p} private Metadaten`,
    clean: {
      hidden: false,
      disabled: busy || p === 0,
      text: busy ? "Bereinige…" : "Alle Metadaten entfernen",
    },
  };
}

// The given paths that are not listed yet, in their order.
export function unlisted(files, paths) {
  const listed = new Set(files.map((entry) => entry.path));
  return paths.filter((path) => !listed.has(path));
}

// The paths the clean button sends: entries neither failed nor cleaned.
export function pathsToClean(files) {
  return files.filter((entry) => !hasError(entry) && !entry.cleaned).map((entry) => entry.path);
}

// The entries with their clean results merged in by path; the last result for
// a path wins, and entries without a result stay as they were.
export function mergeResults(files, results) {
  const byPath = new Map(results.map((result) => [result.path, result]));
  return files.map((entry) => {
    const result = byPath.get(entry.path);
    if (!result) return entry;
    const { removed, remaining, ok, error, output } = result;
    return { ...entry, cleaned: true, removed, remaining, ok, error, output };
  });
}
