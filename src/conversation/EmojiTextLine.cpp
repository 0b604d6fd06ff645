#include "conversation/EmojiTextLine.h"

#include "conversation/EmojiGlyphCache.h"
#include "conversation/EmojiHighlighter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {

// The narrowest a character is drawn: a line this wide shows at most width / narrowest of them.
constexpr qreal narrowestCharacter = 1.0;

} // namespace

EmojiTextLine::EmojiTextLine(const QString &text, const QFont &font, qreal width) : font_(font) {
  // More than the width can show is never laid out: a few more characters than the narrowest
  // could fill it, cut after a whole character.
  const qsizetype bound = qsizetype(std::ceil(std::max<qreal>(width, 0) / narrowestCharacter)) + 2;
  QString shown = text;
  if (shown.size() > bound) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
    characters.setPosition(int(bound));
    if (!characters.isAtBoundary())
      characters.toPreviousBoundary();
    shown.truncate(std::max<qsizetype>(characters.position(), 0));
  }
  layOut(shown);
  hasEmoji_ = !layout_.formats().isEmpty();
  if (shown.size() == text.size() && this->width() <= width)
    return;
  // Cut where the line, with the ellipsis after it, still fits: at the last whole character
  // before that place.
  const QString ellipsis(QChar(0x2026));
  const qreal room = width - QFontMetricsF(font_).horizontalAdvance(ellipsis);
  qsizetype end = 0;
  if (room > 0 && layout_.lineCount() > 0) {
    end = layout_.lineAt(0).xToCursor(room, QTextLine::CursorOnCharacter);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
    characters.setPosition(int(std::clamp<qsizetype>(end, 0, shown.size())));
    if (!characters.isAtBoundary())
      characters.toPreviousBoundary();
    end = std::max<qsizetype>(characters.position(), 0);
  }
  layOut(shown.first(end) + ellipsis);
  // A character that crossed the edge goes too.
  while (end > 0 && this->width() > width) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
    characters.setPosition(int(end));
    end = std::max<qsizetype>(characters.toPreviousBoundary(), 0);
    layOut(shown.first(end) + ellipsis);
  }
}

void EmojiTextLine::layOut(const QString &text) {
  layout_.clearLayout();
  layout_.setText(text);
  layout_.setFont(font_);
  layout_.setFormats(EmojiHighlighter::standIns(text, font_));
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout_.setTextOption(option);
  layout_.setCacheEnabled(true);
  layout_.beginLayout();
  QTextLine line = layout_.createLine();
  if (line.isValid())
    line.setLineWidth(1e6);
  layout_.endLayout();
}

qreal EmojiTextLine::width() const {
  return layout_.lineCount() > 0 ? layout_.lineAt(0).naturalTextWidth() : 0;
}

void EmojiTextLine::paint(QPainter &painter, const QPointF &topLeft, const QColor &colour) const {
  painter.save();
  painter.setPen(colour);
  const QRectF exposed(topLeft, QSizeF(width() + 1, layout_.boundingRect().height()));
  layout_.draw(&painter, topLeft);
  EmojiHighlighter::paintLayout(painter, layout_, layout_.text(), font_, topLeft, exposed);
  painter.restore();
}
