#include "transcript/TranscriptDrawnSelection.h"

namespace {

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

} // namespace

namespace TranscriptDrawnSelection {

QString script() {
  return QString::fromLatin1(drawnSelectionScript);
}

bool isDrawnPartOf(const QString &drawn, const QString &selected) {
  qsizetype at = 0;
  for (const QChar c : drawn) {
    if (c.isSpace())
      continue;
    while (at < selected.size() && selected.at(at) != c)
      ++at;
    if (at == selected.size())
      return false;
    ++at;
  }
  return true;
}

} // namespace TranscriptDrawnSelection
