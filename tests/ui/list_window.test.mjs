// Which cards of a long list are in the document: where each card lies,
// which cards a band of the list reaches, when the made cards no longer fill
// the view, and the heights expected of cards not laid out yet.
import assert from "node:assert/strict";
import { test } from "node:test";

import { mergeResults } from "../../ui/list.mjs";
import {
  CARD_GAP,
  cardAt,
  cardShape,
  cardsBetween,
  cardTops,
  covers,
  expectedHeight,
  learnHeight,
  listHeight,
} from "../../ui/list_window.mjs";

const gap = CARD_GAP;
// 300 closed cards of 50 px: card i lies from 60 i to 60 i + 50.
const even = cardTops(Array(300).fill(50));
// Cards of every height, as a list with open cards has them.
const mixed = cardTops([50, 370, 50, 50, 120, 50, 1200, 50]);

test("each card lies below the one before it, one gap apart, and the list ends at the last card", () => {
  assert.deepEqual([...cardTops([50, 100, 30])], [0, 60, 170, 210]);
  assert.equal(listHeight(cardTops([50, 100, 30])), 200);
  assert.equal(listHeight(cardTops([])), 0);
  assert.equal(listHeight(even), 300 * 60 - gap);
});

test("the card at a height is the one seen there, or the next one after a gap", () => {
  const cases = [
    [-18, 0, "above the list: the first card"],
    [0, 0, "the first card's top"],
    [49.5, 0, "inside the first card"],
    [50, 1, "the first card's bottom edge belongs to the gap"],
    [55, 1, "in the gap: the card below"],
    [60, 1, "the second card's top"],
    [300 * 60 - gap - 1, 299, "the last card"],
    [300 * 60, 300, "below the list: none"],
  ];
  for (const [y, card, what] of cases) assert.equal(cardAt(even, y), card, what);
  // Whatever the heights: the card found is the first whose bottom lies below y.
  for (let y = -20; y < listHeight(mixed) + 20; y += 7) {
    const i = cardAt(mixed, y);
    const bottom = (k) => mixed[k + 1] - gap;
    assert.ok(i === mixed.length - 1 || bottom(i) > y, `card ${i} reaches below ${y}`);
    assert.ok(i === 0 || bottom(i - 1) <= y, `card ${i - 1} ends above ${y}`);
  }
});

test("a band of the list holds the cards that reach into it", () => {
  assert.deepEqual(cardsBetween(even, 0, 515), [0, 9], "a screenful at the top");
  assert.deepEqual(cardsBetween(even, -900, 515), [0, 9], "a band reaching above the list");
  assert.deepEqual(cardsBetween(even, 6025, 6055), [100, 101], "a band inside one card");
  assert.deepEqual(cardsBetween(even, 6051, 6059), [101, 101], "a band inside a gap holds none");
  assert.deepEqual(cardsBetween(even, 17500, 19000), [291, 300], "a band reaching past the end");
  assert.deepEqual(cardsBetween(even, 20000, 21000), [300, 300], "a band below the list");
  assert.deepEqual(cardsBetween(mixed, 450, 600), [2, 5], "small cards beside a tall one");
  assert.deepEqual(cardsBetween(mixed, 900, 1000), [6, 7], "a band inside a tall card");
  assert.deepEqual(cardsBetween(cardTops([]), 0, 500), [0, 0]);
});

test("the made cards fill a band only as far as they reach, or where the list ends", () => {
  const cases = [
    [[10, 20], 600, 1150, true, "the band lies within the cards"],
    [[10, 20], 590, 1150, false, "the band reaches above the first made card"],
    [[10, 20], 600, 1200, false, "the band reaches below the last made card"],
    [[0, 20], -400, 1000, true, "above the list there is nothing to make"],
    [[290, 300], 17500, 19000, true, "below the list there is nothing to make"],
    [[0, 300], -1000, 30000, true, "every card is made"],
    [[50, 50], 3000, 3100, false, "no card made in the middle of the list"],
  ];
  for (const [range, top, bottom, expected, what] of cases) {
    assert.equal(covers(even, range, top, bottom), expected, what);
  }
  assert.equal(covers(cardTops([]), [0, 0], 0, 500), true, "an empty list needs no card");
});

const item = (tag) => ({ group: "EXIF", tag, value: "x" });
const rows = (n) => Array.from({ length: n }, (_, i) => item(`Tag ${i}`));
const cleaned = (entry, result) => mergeResults([entry], [{ path: entry.path, ...result }])[0];
const inspected = (path, privateCount, technicalCount) => ({
  path,
  name: path,
  private: rows(privateCount),
  technical: rows(technicalCount),
  error: null,
});

test("cards of the same kind and rows have one shape; what changes a card's height changes it", () => {
  const a = inspected("/a.jpg", 10, 20);
  const b = inspected("/b.jpg", 10, 20);
  assert.equal(cardShape(a, false, false), cardShape(b, false, false));
  assert.equal(cardShape(a, true, false), cardShape(b, true, false));
  const shapes = [
    cardShape(a, false, false),
    cardShape(a, true, false),
    cardShape(a, true, true),
    cardShape(inspected("/c.jpg", 11, 20), true, false),
    cardShape(inspected("/d.jpg", 10, 0), true, false),
    cardShape({ ...a, error: "Keine Metadaten gelesen" }, true, false),
    cardShape(cleaned(a, { removed: 10, remaining: [], ok: true, output: "" }), true, false),
    cardShape(cleaned(a, { removed: 10, remaining: [], ok: true, output: "/a_clean.jpg" }), true, false),
    cardShape(cleaned(a, { removed: 8, remaining: rows(2), ok: false }), true, false),
    cardShape(cleaned(a, { removed: 7, remaining: rows(3), ok: false }), true, false),
  ];
  assert.equal(new Set(shapes).size, shapes.length, shapes.join(" / "));
  // A technical block only shows in an open inspected card with technical rows.
  const none = inspected("/e.jpg", 3, 0);
  assert.equal(cardShape(none, true, true), cardShape(none, true, false));
  assert.equal(cardShape(a, false, true), cardShape(a, false, false));
});

test("a card is expected as tall as the last card of its shape, else as its rows make it", () => {
  const known = new Map();
  const card = inspected("/a.jpg", 10, 20);
  const closed = cardShape(card, false, false);
  const open = cardShape(card, true, false);
  const fresh = expectedHeight(closed, known);
  assert.ok(fresh > 40 && fresh < 60, `a closed card before any was laid out: ${fresh}`);

  learnHeight(known, closed, 50.5);
  assert.equal(expectedHeight(closed, known), 50.5);
  assert.equal(expectedHeight(cardShape(inspected("/b.jpg", 2, 3), false, false), known), 50.5,
    "closed cards of any shape are as tall as the last one laid out");

  const opened = (privateCount, technicalCount, technicalOpen) =>
    expectedHeight(cardShape(inspected("/x", privateCount, technicalCount), true, technicalOpen), known);
  assert.ok(opened(10, 20, false) > opened(2, 20, false), "more rows, taller");
  assert.ok(opened(10, 20, true) > opened(10, 20, false) + 20 * 20, "an open technical block adds its rows");
  assert.ok(opened(0, 0, false) > 50.5, "an open card shows its body");

  learnHeight(known, open, 368);
  assert.equal(expectedHeight(open, known), 368);
  assert.equal(expectedHeight(closed, known), 50.5, "an open card says nothing of closed ones");
});
