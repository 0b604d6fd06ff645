/*
 * Holds two JavaScript expressions as text and hands them out as QStrings. The first walks the
 * selection's text nodes, drops what the reader can't see and joins the rest; the second checks
 * how far the selection reaches and, if it covers enough, evaluates the first inside itself. Both
 * only read the page, so its selection and nodes stay as they were.
 */
#include "transcript/TranscriptDrawnSelection.h"

namespace {

// Each text node is cut to its part inside the range before it is tested. Visibility, font size
// and colour are inherited, so the parent element's computed values suffice, but display and
// opacity are not, hence the climb through the ancestors. Client rectangles are relative to the
// viewport, so the scroll offsets are added before comparing with the page's size. A range within
// one text node has that node as its root, with nothing below it to walk, hence the early break.
// Paragraphs "One " and "Two" give "One", a line break, then "Two".
constexpr auto drawnSelectionScript = R"JS((() => {
  const selection = getSelection();
  if (!selection || !selection.rangeCount) return '';
  const transparent = (colour) =>
    colour === 'transparent' || /^rgba\(.*,\s*0(\.0*)?\)$/.test(colour);
  const shown = (element) => {
    const own = getComputedStyle(element);
    if (own.visibility !== 'visible' || parseFloat(own.fontSize) < 1 ||
        transparent(own.color) || transparent(own.webkitTextFillColor)) return false;
    for (let each = element; each; each = each.parentElement) {
      const style = getComputedStyle(each);
      if (style.display === 'none' || parseFloat(style.opacity) === 0) return false;
    }
    return true;
  };
  const page = document.documentElement;
  const inPage = (range) => {
    for (const rect of range.getClientRects()) {
      if (rect.width <= 0 || rect.height <= 0) continue;
      const left = rect.left + scrollX;
      const top = rect.top + scrollY;
      if (left + rect.width > 0 && top + rect.height > 0 && left < page.scrollWidth &&
          top < page.scrollHeight) return true;
    }
    return false;
  };
  const blockOf = (node) => {
    for (let each = node.parentElement; each; each = each.parentElement)
      if (!getComputedStyle(each).display.startsWith('inline')) return each;
    return null;
  };
  let text = '';
  let lastBlock;
  for (let i = 0; i < selection.rangeCount; ++i) {
    const range = selection.getRangeAt(i);
    const root = range.commonAncestorContainer;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = root.nodeType === Node.TEXT_NODE ? root : walker.nextNode(); node;
         node = walker.nextNode()) {
      if (!range.intersectsNode(node) || !node.parentElement) continue;
      const start = node === range.startContainer ? range.startOffset : 0;
      const end = node === range.endContainer ? range.endOffset : node.length;
      if (end <= start) continue;
      const part = document.createRange();
      part.setStart(node, start);
      part.setEnd(node, end);
      if (!shown(node.parentElement) || !inPage(part)) continue;
      let piece = part.toString();
      if (!getComputedStyle(node.parentElement).whiteSpace.startsWith('pre'))
        piece = piece.replace(/\s+/g, ' ');
      const block = blockOf(node);
      if (lastBlock !== undefined && block !== lastBlock) text = text.trimEnd() + '\n';
      else if (lastBlock === undefined) piece = piece.trimStart();
      lastBlock = block;
      text += piece;
      if (root.nodeType === Node.TEXT_NODE) break;
    }
  }
  return text.trim();
})())JS";

// The selection reaches from the first text the body draws to the last: the engine puts its ends
// at the first and last places a caret can be, which may lie inside the body's first and last
// elements.
constexpr auto wholeDocumentCheck = R"JS((() => {
  const selection = getSelection();
  if (!selection.rangeCount || !document.body) return null;
  const drawnText = (node) => /\S/.test(node.data) && node.parentElement &&
      node.parentElement.getClientRects().length > 0;
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT,
      {acceptNode: (node) => drawnText(node) ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP});
  const first = walker.nextNode();
  let last = document.body;
  while (last.lastChild) last = last.lastChild;
  walker.currentNode = last;
  if (last.nodeType !== Node.TEXT_NODE || !drawnText(last)) last = walker.previousNode();
  if (!first || !last) return null;
  const range = selection.getRangeAt(0);
  const firstStart = document.createRange();
  firstStart.setStart(first, first.data.search(/\S/));
  const lastEnd = document.createRange();
  lastEnd.setStart(last, last.data.trimEnd().length);
  if (range.compareBoundaryPoints(Range.START_TO_START, firstStart) > 0 ||
      range.compareBoundaryPoints(Range.START_TO_END, lastEnd) < 0) return null;
  return __QUORVEX_DRAWN_SELECTION__;
})())JS";

} // namespace

namespace TranscriptDrawnSelection {

// Outer white space doesn't count: for a body holding only " Hi " the selection must start at or
// before offset 1 and end at or after offset 3. START_TO_END compares the selection's end with the
// start of lastEnd, which is why that point is set with setStart. Null means the selection falls
// short, while an empty string means it reaches far enough but nothing in it is visible.
QString wholeDocumentScript() {
  // The inner script is one parenthesised expression, so it can stand directly after the return.
  return QString::fromLatin1(wholeDocumentCheck)
      .replace(QLatin1String("__QUORVEX_DRAWN_SELECTION__"), script());
}

QString script() {
  // Latin-1 decoding turns each byte into one character, so the script text has to stay ASCII.
  return QString::fromLatin1(drawnSelectionScript);
}

} // namespace TranscriptDrawnSelection
