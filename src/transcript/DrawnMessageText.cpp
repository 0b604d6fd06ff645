#include "transcript/DrawnMessageText.h"

#include "core/HtmlEscaping.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// The characters around a cut a grapheme cluster is told from: more than any cluster a text
// draws as one character holds in practice.
constexpr qsizetype drawnTextClusterContext = 64;

constexpr auto drawnTextNoticeStyle = "margin-top:0.6em;font-style:italic;opacity:0.7";

// The end of the last whole character at or before limit: never inside a surrogate pair or a
// cluster (an emoji sequence, a letter with its marks).
qsizetype drawnTextCharacterEnd(const QString &text, qsizetype limit) {
  const qsizetype from = std::max<qsizetype>(0, limit - drawnTextClusterContext);
  const qsizetype to = std::min(text.size(), limit + drawnTextClusterContext);
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
  clusters.setPosition(limit - from);
  if (clusters.isAtBoundary())
    return limit;
  const qsizetype previous = clusters.toPreviousBoundary();
  return previous > 0 ? from + previous : limit;
}

// Where the drawn part ends: at a line's end near the limit, else a word's, else the last whole
// character.
qsizetype drawnTextEnd(const QString &text) {
  const QStringView head = QStringView(text).first(DrawnMessageText::drawnLimit);
  if (const qsizetype line = head.lastIndexOf(u'\n');
      line >= DrawnMessageText::drawnLimit - DrawnMessageText::lineSearch)
    return line;
  for (qsizetype at = head.size() - 1;
       at >= 0 && at >= DrawnMessageText::drawnLimit - DrawnMessageText::wordSearch; --at) {
    if (head[at].isSpace())
      return at;
  }
  return drawnTextCharacterEnd(text, DrawnMessageText::drawnLimit);
}

qsizetype drawnTextCodePoints(QStringView text) {
  // A pair counts once: its low half is not counted.
  return text.size() -
         std::count_if(text.begin(), text.end(), [](QChar unit) { return unit.isLowSurrogate(); });
}

} // namespace

namespace DrawnMessageText {

Part of(const QString &text) {
  if (text.size() <= drawnLimit)
    return {text, 0};
  const qsizetype end = drawnTextEnd(text);
  return {text.first(end), drawnTextCodePoints(QStringView(text).sliced(end))};
}

QString notice(qsizetype leftOut) {
  const QString count = QLocale(QLocale::English).toString(leftOut);
  return leftOut == 1
             ? QStringLiteral("This message is too long to show in full: 1 more character is not "
                              "shown.")
             : QStringLiteral("This message is too long to show in full: %1 more characters are "
                              "not shown.")
                   .arg(count);
}

QString noticeHTML(const Part &part) {
  if (part.leftOut == 0)
    return {};
  return QStringLiteral("<div class='quorvex-cut' style='") + QLatin1String(drawnTextNoticeStyle) +
         QStringLiteral("'>\u2026 ") + HtmlEscaping::html(notice(part.leftOut)) +
         QStringLiteral("</div>");
}

} // namespace DrawnMessageText
