// The page's list model without a window: categories, escaping, the four
// kinds of card, the texts of the list bar and action bar, and the merge of
// clean results.
import assert from "node:assert/strict";
import { test } from "node:test";

import {
  barState,
  baseName,
  card,
  categories,
  chips,
  CATS,
  esc,
  mergeResults,
  metaRow,
  pathsToClean,
  progressText,
  unlisted,
} from "../../ui/list.mjs";

const item = (group, tag, value = "x") => ({ group, tag, value });
const labels = (items) => categories(items).map((category) => category.label);

const inspected = (path, privateItems = [], technical = []) => ({
  path,
  name: baseName(path),
  private: privateItems,
  technical,
  error: null,
});
const readError = (path) => ({ ...inspected(path), error: "Keine Metadaten gelesen" });
const cleaned = (entry, result) => mergeResults([entry], [{ path: entry.path, ...result }])[0];

test("the category table has its six rows in order", () => {
  assert.deepEqual(
    CATS.map((category) => `${category.icon} ${category.label}`),
    ["📍 Standort", "👤 Ersteller", "📷 Gerät", "🕒 Datum", "🛠 Software", "💬 Text"],
  );
});

test("each item is matched as its group, a space and its tag", () => {
  const cases = [
    [[item("IFD0", "Creator")], ["Ersteller"]],
    [[item("XMP-xmp", "Creator Tool")], ["Software"]],
    [[item("XMP-pdf", "CreatorTool")], ["Software"]],
    [[item("ExifIFD", "Date Time Original")], ["Datum"]],
    [[item("ExifIFD", "Exposure Time")], ["Datum"]],
    [[item("XMP-xmp", "Rating")], []],
    [[item("GPS", "Altitude")], ["Standort"]],
    [[item("XMP-exif", "GPS Latitude")], ["Standort"]],
    [[item("QuickTime", "Timecode")], []],
    [[item("XMP-dc", "Notes")], []],
    [[item("XMP-dc", "Note")], ["Text"]],
    [[item("PDF", "Author"), item("IFD0", "Make"), item("IFD0", "Model")], ["Ersteller", "Gerät"]],
    [[item("IFD0", "Software"), item("GPS", "GPS Latitude")], ["Standort", "Software"]],
    [[item("XMP-photoshop", "BY-LINE")], ["Ersteller"]],
    [[item("", "Last Modified By")], ["Ersteller"]],
    [[], []],
  ];
  for (const [items, expected] of cases) {
    assert.deepEqual(labels(items), expected, JSON.stringify(items));
  }
  assert.deepEqual(labels(undefined), []);
});

// What a document hides is listed under German names, each in its kind.
test("german names of what documents hide take the same categories", () => {
  const cases = [
    [[item("Kommentare", "Autor")], ["Ersteller", "Text"]],
    [[item("Änderungen", "Datum")], ["Datum"]],
    [[item("Änderungen", "Gelöschter Text")], ["Text"]],
    [[item("Personen", "Name")], ["Ersteller"]],
    [[item("Vorlage", "Pfad")], ["Ersteller", "Text"]],
    [[item("Eingebettete Bilder", "GPS Position")], ["Standort"]],
    [[item("Eingebettete Bilder", "Kamerahersteller")], ["Gerät"]],
    [[item("Druckereinstellungen", "Druckername")], ["Gerät"]],
    [[item("Herkunft", "Download-Adresse")], []],
    [[item("Anmerkungen", "Erstellungszeitpunkt")], ["Datum", "Text"]],
    [[item("Kommentare", "Initialen")], ["Ersteller", "Text"]],
    [[item("Personen", "Benutzerkennung")], ["Ersteller"]],
    [[item("Dokumentvariablen", "Text")], ["Text"]],
    [[item("Bearbeitungssitzungen", "Sitzungskennungen des Geräts")], ["Gerät"]],
    [[item("Speicherort", "Pfad")], ["Ersteller"]],
    [[item("Eingebettete XML-Teile", "Text")], ["Text"]],
    [[item("Dokumenteigenschaften", "Zuletzt geändert von (Autor)")], ["Ersteller"]],
    [[item("Eingebettete Bilder", "GPS Latitude (image1.jpeg)")], ["Standort"]],
    [[item("Eingebettete Bilder", "Model (image1.jpeg)")], ["Gerät"]],
    [[item("Eingebettete Bilder", "Artist (thumbnail.jpeg)")], ["Ersteller"]],
    [[item("Buchangaben", "Autor")], ["Ersteller"]],
    [[item("Buchangaben", "Mitwirkende Person")], ["Ersteller"]],
    [[item("Buchangaben", "Verlag")], ["Ersteller"]],
    [[item("Buchangaben", "Rechte")], ["Ersteller"]],
    [[item("Buchangaben", "Sortiername (Autor)")], ["Ersteller"]],
    [[item("Buchangaben", "Datum")], ["Datum"]],
    [[item("Buchangaben", "Geändert (Datum)")], ["Datum"]],
    [[item("Buchangaben", "Eintrag „calibre:timestamp“")], ["Datum"]],
    [[item("Buchangaben", "Beschreibung")], ["Text"]],
    [[item("Buchangaben", "Stichwort")], ["Text"]],
    [[item("Buchangaben", "Kennung")], ["Text"]],
    [[item("Buchangaben", "Quelle")], ["Text"]],
    [[item("Buchangaben", "Kommentar")], ["Text"]],
    [[item("Buchangaben", "Programm")], ["Software"]],
    [[item("Inhaltsverzeichnis", "Autor")], ["Ersteller"]],
    [[item("Dateien des Buchs", "Gespeichert (Datum)")], ["Datum"]],
    [[item("Signatur", "Unterzeichner")], ["Ersteller"]],
    [[item("Signatur", "Datum")], ["Datum"]],
    [[item("Signatur", "Ort")], ["Standort"]],
    [[item("Signatur", "Grund")], ["Text"]],
    [[item("Signatur", "Kontakt")], ["Ersteller"]],
    [[item("Serienbrief", "Verbindung")], ["Text"]],
    [[item("Serienbrief", "Pfad")], ["Ersteller", "Text"]],
    [[item("Anhänge", "Beschreibung (foto.jpg)")], ["Text"]],
    [[item("Anhänge", "GPS Latitude (foto.jpg)")], ["Standort"]],
    [[item("Eingebettete Dateien", "Dateiname")], ["Text"]],
    [[item("Eingebettete Objekte", "Dateiname")], ["Text"]],
    [[item("Felder", "Autor")], ["Ersteller"]],
    [[item("Felder", "Titel")], ["Text"]],
    [[item("Druckereinstellungen", "Drucker")], ["Gerät"]],
  ];
  for (const [items, expected] of cases) {
    assert.deepEqual(labels(items), expected, JSON.stringify(items));
  }
});

test("chips show icon and label per category, and nothing without one", () => {
  assert.equal(chips([item("XMP-xmp", "Rating")]), "");
  assert.equal(
    chips([item("IFD0", "Model"), item("GPS", "GPS Altitude")]),
    '<div class="chips"><span class="chip"><span class="chip-i">📍</span>Standort</span>' +
      '<span class="chip"><span class="chip-i">📷</span>Gerät</span></div>',
  );
});

test("esc turns every character with a meaning in markup into its entity", () => {
  assert.equal(esc(`<b>"Tom" & 'Jerry'</b>`), "&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;");
  assert.equal(esc("&amp;"), "&amp;amp;");
  assert.equal(esc(42), "42");
  assert.equal(esc(null), "null");
});

test("baseName is the text after the last slash", () => {
  assert.equal(baseName("/home/erika/Bilder/Strand.jpg"), "Strand.jpg");
  assert.equal(baseName("Strand.jpg"), "Strand.jpg");
  assert.equal(baseName("/home/erika/"), "");
});

test("texts from the backend never become markup", () => {
  const hostile = `<img src=x onerror="alert(1)"> & 'Co'`;
  const entry = inspected(`/tmp/"><script>.jpg`, [item("<b>", hostile, hostile)], [item("File", "x", hostile)]);
  entry.name = hostile;
  const markup = card(entry, new Set([entry.path]));
  assert.ok(!markup.includes("<img") && !markup.includes("<script") && !markup.includes("<b>"), markup);
  assert.ok(markup.includes(`data-path="/tmp/&quot;&gt;&lt;script&gt;.jpg"`), markup);
  assert.ok(markup.includes(`<span class="fname">${esc(hostile)}</span>`), markup);
  assert.ok(markup.includes(`<span class="tag-val">${esc(hostile)}</span>`), markup);
  assert.equal(
    metaRow(item("", "A&B", "<1>")),
    '<li class="meta-row"><span class="tag-name">A&amp;B</span><span class="tag-val">&lt;1&gt;</span></li>',
  );

  const failed = { ...inspected("/a.jpg"), error: "Kopie fehlgeschlagen: <weg>" };
  assert.ok(card(failed, new Set()).includes('<p class="err">Kopie fehlgeschlagen: &lt;weg&gt;</p>'));
  const copy = cleaned(inspected("/a.jpg", [item("IFD0", "Artist")]), {
    removed: 1, remaining: [], ok: true, error: null, output: "/x/<a>_clean.jpg",
  });
  assert.ok(card(copy, new Set()).includes("<b>&lt;a&gt;_clean.jpg</b>"));
});

test("an inspected card shows its chips, count badge, private list and technical block", () => {
  const entry = inspected(
    "/b/Strand.jpg",
    [item("GPS", "GPS Altitude", "520 m"), item("IFD0", "Make", "Beispielkamera")],
    [item("File", "Image Width", "4032")],
  );
  const closed = card(entry, new Set());
  assert.match(closed, /^<article class="card" data-path="\/b\/Strand.jpg"><div class="card-head">/);
  assert.ok(closed.includes('<div class="head-mid"><div class="chips">'), closed);
  assert.ok(closed.includes('<span class="badge badge-count">2 privat</span><span class="chevron">▸</span>'));
  assert.ok(closed.includes('<ul class="meta-list"><li class="meta-row"><span class="tag-group">GPS</span>'));
  assert.ok(
    closed.includes(
      '<details class="tech"><summary>1 technische Datei-Infos (unbedenklich)</summary>' +
        '<ul class="meta-list meta-list-tech">',
    ),
  );
  const open = card(entry, new Set(["/b/Strand.jpg"]));
  assert.match(open, /^<article class="card open" /);
  assert.ok(open.includes('<span class="chevron">▾</span>'));
});

test("a card without private items reads sauber; unmatched items leave the middle empty", () => {
  const clean = card(inspected("/c.bmp"), new Set());
  assert.ok(clean.includes('<div class="head-mid"></div><span class="badge badge-clean">sauber</span>'));
  assert.ok(clean.includes('<p class="none-line">Keine privaten Metadaten gefunden.</p>'));
  assert.ok(!clean.includes("<details"), "no technical block without technical items");
  const unmatched = card(inspected("/d.jpg", [item("XMP-xmp", "Rating", "5")]), new Set());
  assert.ok(unmatched.includes('<div class="head-mid"></div><span class="badge badge-count">1 privat</span>'));
});

test("cleaned, remainder and error cards", () => {
  const photo = inspected("/e.jpg", [item("IFD0", "Artist"), item("IFD0", "Make")], [item("File", "Size")]);
  const cases = [
    [{ removed: 1, remaining: [], ok: true, error: null, output: null }, "card card-ok",
      '<div class="head-mid ok-mid">✓ 1 Feld entfernt</div><span class="badge badge-ok">bereinigt</span>'],
    [{ removed: 0, remaining: [], ok: true, error: null, output: null }, "card card-ok",
      '<div class="head-mid ok-mid">✓ 0 Felder entfernt</div>'],
    [{ removed: 2, remaining: [], ok: true, error: null, output: "/x/e_clean.jpg" }, "card card-ok",
      '<p class="ok-line">Alle privaten Metadaten entfernt. Verbleibend: nur technische Datei-Infos ' +
        '(unbedenklich).</p><p class="copy-note">Bereinigte Kopie gespeichert: <b>e_clean.jpg</b> ' +
        "(Original unverändert).</p>"],
    [{ removed: 1, remaining: [item("IFD0", "Make")], ok: false, error: null, output: null },
      "card card-warn",
      '<div class="head-mid warn-mid">⚠ 1 nicht entfernbar</div><span class="badge badge-warn">Rest</span>'],
    [{ removed: 1, remaining: [item("IFD0", "Make")], ok: false, error: null, output: null },
      "card card-warn",
      '<p class="warn-line">1 entfernt. Diese Felder ließen sich nicht entfernen (Format-bedingt):</p>' +
        '<ul class="meta-list"><li class="meta-row"><span class="tag-group">IFD0</span>'],
    [{ removed: 0, remaining: [], ok: false, error: "Kopie fehlgeschlagen: x", output: null },
      "card card-error",
      '<div class="head-mid err-mid">⚠ Fehler</div><span class="badge badge-error">Fehler</span>'],
  ];
  for (const [result, classes, fragment] of cases) {
    const markup = card(cleaned(photo, result), new Set());
    assert.ok(markup.startsWith(`<article class="${classes}" `), markup);
    assert.ok(markup.includes(fragment), `${fragment}\n${markup}`);
    assert.ok(!markup.includes("copy-note") || result.output, "a copy note only for a copy");
  }
  assert.ok(card(readError("/f.jpg"), new Set()).includes('<p class="err">Keine Metadaten gelesen</p>'));
});

test("the bars count files, private items and finished entries", () => {
  const expanded = new Set();
  const a = inspected("/a.jpg", [item("IFD0", "Artist"), item("GPS", "GPS Altitude")]);
  const b = inspected("/b.jpg", [item("IFD0", "Make")]);
  const done = cleaned(a, { removed: 2, remaining: [], ok: true, error: null, output: null });
  const failed = cleaned(b, { removed: 0, remaining: [], ok: false, error: "weg", output: null });
  const rest = cleaned(b, { removed: 0, remaining: [item("IFD0", "Make")], ok: false, error: null, output: null });
  const cases = [
    ["one inspected file", [a], false,
      { count: "1 Datei", summary: "1 Datei(en) · 2 private Metadaten",
        clean: { hidden: false, disabled: false, text: "Alle Metadaten entfernen" } }],
    ["only read errors", [readError("/x.jpg"), readError("/y.jpg")], false,
      { count: "2 Dateien", summary: "2 Datei(en) · 0 private Metadaten",
        clean: { hidden: false, disabled: true, text: "Alle Metadaten entfernen" } }],
    ["reading more into a list", [a, b], true,
      { count: "2 Dateien", summary: "2 Datei(en) · 3 private Metadaten",
        clean: { hidden: false, disabled: true, text: "Bereinige…" } }],
    ["cleaned, failed and a read error", [done, failed, readError("/z.jpg")], false,
      { count: "3 Dateien", summary: "Fertig: 1 von 3 bereinigt", clean: { hidden: true } }],
    ["a remainder counts as done but not as cleaned", [done, rest], false,
      { count: "2 Dateien", summary: "Fertig: 1 von 2 bereinigt", clean: { hidden: true } }],
    ["cleaned entries beside a new one", [done, b], false,
      { count: "2 Dateien", summary: "2 Datei(en) · 1 private Metadaten",
        clean: { hidden: false, disabled: false, text: "Alle Metadaten entfernen" } }],
    ["nothing private left to remove", [inspected("/c.bmp")], false,
      { count: "1 Datei", summary: "1 Datei(en) · 0 private Metadaten",
        clean: { hidden: false, disabled: true, text: "Alle Metadaten entfernen" } }],
  ];
  for (const [what, files, busy, expected] of cases) {
    const { toggleAll, ...bars } = barState(files, { busy, expanded });
    assert.deepEqual(bars, expected, what);
    assert.equal(toggleAll, "Alle ausklappen", what);
  }
});

test("while busy the summary tells how far the read or the clean has come", () => {
  const cases = [
    [{ command: "read_metadata" }, "Lese …"],
    [{ command: "read_metadata", done: 0, total: 5000 }, "Lese 0 von 5000 …"],
    [{ command: "read_metadata", done: 120, total: 5000 }, "Lese 120 von 5000 …"],
    [{ command: "clean_files" }, "Bereinige …"],
    [{ command: "clean_files", done: 7, total: 7 }, "Bereinige 7 von 7 …"],
  ];
  for (const [progress, text] of cases) assert.equal(progressText(progress), text);

  const files = [inspected("/a.jpg", [item("IFD0", "Artist")])];
  const expanded = new Set();
  const busy = { command: "clean_files", done: 0, total: 1 };
  assert.equal(barState(files, { busy: true, expanded, progress: busy }).summary,
    "Bereinige 0 von 1 …");
  assert.equal(barState(files, { busy: true, expanded, progress: busy }).clean.text, "Bereinige…");
  // Progress left over after the work has ended says nothing.
  assert.equal(barState(files, { busy: false, expanded, progress: busy }).summary,
    "1 Datei(en) · 1 private Metadaten");
});

test("the toggle-all text follows whether every path is open", () => {
  const files = [inspected("/a.jpg"), inspected("/a.jpg"), inspected("/b.jpg")];
  const text = (paths) => barState(files, { busy: false, expanded: new Set(paths) }).toggleAll;
  assert.equal(text([]), "Alle ausklappen");
  assert.equal(text(["/a.jpg"]), "Alle ausklappen");
  assert.equal(text(["/a.jpg", "/b.jpg"]), "Alle einklappen");
});

test("only unlisted paths are read, in their given order, repetitions kept", () => {
  const files = [inspected("/a.jpg"), inspected("/b.jpg")];
  assert.deepEqual(unlisted(files, ["/c.jpg", "/a.jpg", "/d", "/c.jpg"]), ["/c.jpg", "/d", "/c.jpg"]);
  assert.deepEqual(unlisted(files, ["/b.jpg"]), []);
});

test("clean results merge by path, the last one for a path wins", () => {
  const a = inspected("/a.jpg", [item("IFD0", "Artist")], [item("File", "Size")]);
  const files = [a, readError("/r.jpg"), inspected("/b.jpg"), a];
  assert.deepEqual(pathsToClean(files), ["/a.jpg", "/b.jpg", "/a.jpg"]);
  const first = { path: "/a.jpg", name: "a_clean.jpg", output: "/a_clean.jpg", removed: 1, remaining: [],
    ok: true, error: null };
  const second = { ...first, name: "a_clean_2.jpg", output: "/a_clean_2.jpg" };
  const merged = mergeResults(files, [first, second]);
  for (const index of [0, 3]) {
    assert.deepEqual(merged[index], { ...a, cleaned: true, removed: 1, remaining: [], ok: true,
      error: null, output: "/a_clean_2.jpg" });
  }
  assert.equal(merged[1], files[1], "an entry without a result stays as it was");
  assert.equal(merged[2], files[2]);
  assert.deepEqual(pathsToClean(merged), ["/b.jpg"], "cleaned entries are not sent again");
  assert.deepEqual(mergeResults([], [first]), [], "results for emptied entries find nothing");
});
