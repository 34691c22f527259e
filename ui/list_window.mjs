// Which cards of a long list are in the document. Only the cards near the
// visible part of the main region are made; the others stand in as empty room
// above and below them, as tall as those cards are or are expected to be, so
// the scroll bar spans the whole list. A card's height is known once it was
// laid out; until then the height of a card of the same shape laid out before
// stands in for it, or, before any such card, an estimate from its rows.
// Plain functions of numbers and entries: main.js owns the document, node's
// test runner imports this module as it is.

// The room between two cards, as the style sheet's list sets it.
export const CARD_GAP = 10;

// The top of every card within the list, and one more: where a card after
// the last would begin. `heights` are the cards' heights in list order.
export function cardTops(heights, gap = CARD_GAP) {
  const tops = new Float64Array(heights.length + 1);
  for (let i = 0; i < heights.length; i += 1) tops[i + 1] = tops[i] + heights[i] + gap;
  return tops;
}

// The height of the whole list: from the first card's top to the last card's
// bottom.
export function listHeight(tops, gap = CARD_GAP) {
  return tops.length > 1 ? tops[tops.length - 1] - gap : 0;
}

// The first card whose bottom lies below `y`: the card seen at that height,
// or the one after the gap it falls in. The count of cards when none does.
export function cardAt(tops, y, gap = CARD_GAP) {
  let low = 0;
  let high = tops.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (tops[middle + 1] - gap > y) high = middle;
    else low = middle + 1;
  }
  return low;
}

// The first card whose top lies at or below `y`; the count of cards when none.
function firstCardFrom(tops, y) {
  let low = 0;
  let high = tops.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (tops[middle] >= y) high = middle;
    else low = middle + 1;
  }
  return low;
}

// The cards that reach into the band from `top` to `bottom` of the list:
// [start, end) in list order; empty where the band holds none.
export function cardsBetween(tops, top, bottom, gap = CARD_GAP) {
  const start = cardAt(tops, top, gap);
  return [start, Math.max(start, firstCardFrom(tops, bottom))];
}

// Whether the cards [start, end) fill the band from `top` to `bottom`: the
// band lies within them, or reaches past the list's end on a side where the
// cards run to that end.
export function covers(tops, [start, end], top, bottom, gap = CARD_GAP) {
  const count = tops.length - 1;
  if (count === 0) return true;
  const fromTop = start === 0 || (start < end && tops[start] <= top);
  const toBottom = end === count || (start < end && tops[end] - gap >= bottom);
  return fromTop && toBottom;
}

// How many rows a card's body shows, and what else: the four kinds of card
// as list.mjs makes them. The shape is all that sets a card's height at a
// given width, but for values long enough to wrap. A closed card shows no
// body, so its technical block does not count.
export function cardShape(entry, open, technicalOpen) {
  let kind;
  if (typeof entry.error === "string" && entry.error !== "") kind = "error";
  else if (entry.cleaned && entry.ok) kind = entry.output ? "ok copy" : "ok";
  else if (entry.cleaned) kind = `warn ${(entry.remaining ?? []).length}`;
  else {
    const found = (entry.private ?? []).length;
    const technical = (entry.technical ?? []).length;
    kind = `found ${found} ${technical}${open && technical && technicalOpen ? " open" : ""}`;
  }
  return open ? `open ${kind}` : `closed ${kind}`;
}

// Heights of an open card's parts, for a shape no card has shown yet: a
// body's frame (its line, padding and one paragraph or the technical
// block's summary), and one row of a list of items.
const CLOSED_HEIGHT = 49;
const BODY_HEIGHT = 45;
const ROW_HEIGHT = 27;

// Notes in `known` that a card of `shape` was laid out `height` tall; the
// latest closed card of any shape stands in for closed shapes not seen yet.
export function learnHeight(known, shape, height) {
  known.set(shape, height);
  if (shape.startsWith("closed")) known.set("closed", height);
}

// The height a card of `shape` is expected to have, from what `known`
// learned of the cards laid out before.
export function expectedHeight(shape, known) {
  const seen = known.get(shape);
  if (seen !== undefined) return seen;
  const closed = known.get("closed") ?? CLOSED_HEIGHT;
  if (shape.startsWith("closed")) return closed;
  const numbers = shape.match(/\d+/g)?.map(Number) ?? [];
  const [first = 0, second = 0] = numbers;
  let rows = 0;
  if (shape.startsWith("open found")) rows = first + (shape.endsWith(" open") ? second : 0);
  else if (shape.startsWith("open warn")) rows = first;
  return closed + BODY_HEIGHT + rows * ROW_HEIGHT;
}
