#include "conversation/LineEditEmoji.h"

#include "conversation/EmojiGlyphCache.h"
#include "conversation/EmojiHighlighter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QTextCharFormat>

namespace {

// How far left of its caret a line edit's cursor rectangle starts.
constexpr int caretRectangleLead = 5;

} // namespace

void LineEditEmoji::install(QLineEdit *field) {
  new LineEditEmoji(field);
}

LineEditEmoji::LineEditEmoji(QLineEdit *field) : QObject(field), field_(field) {
  field->installEventFilter(this);
  // After the change is done: the field is in the middle of it when it tells of it.
  connect(field, &QLineEdit::textChanged, this, &LineEditEmoji::apply, Qt::QueuedConnection);
  apply();
}

bool LineEditEmoji::eventFilter(QObject *watched, QEvent *event) {
  if (watched != field_)
    return false;
  // The stand-ins follow the field's size.
  if (event->type() == QEvent::FontChange)
    QMetaObject::invokeMethod(this, &LineEditEmoji::apply, Qt::QueuedConnection);
  if (event->type() == QEvent::InputMethod && !sending_) {
    composing_ = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
    // The input method's formats replace ours: made anew once it has committed its text.
    if (composing_)
      formats_.clear();
    else
      QMetaObject::invokeMethod(this, &LineEditEmoji::apply, Qt::QueuedConnection);
  }
  // The field draws itself, then its emoji over their stand-ins.
  if (event->type() == QEvent::Paint && !formats_.isEmpty() && !painting_) {
    painting_ = true;
    static_cast<QObject *>(field_)->event(event);
    painting_ = false;
    paintEmoji(*static_cast<QPaintEvent *>(event));
    return true;
  }
  return false;
}

void LineEditEmoji::apply() {
  if (composing_)
    return;
  const QString text = field_->echoMode() == QLineEdit::Normal ? field_->text() : QString();
  const QList<QTextLayout::FormatRange> ranges = EmojiHighlighter::standIns(text, field_->font());
  if (ranges.isEmpty() && formats_.isEmpty())
    return;
  // The field places the formats from its caret.
  const int caret = field_->cursorPosition();
  QList<QInputMethodEvent::Attribute> attributes;
  for (const QTextLayout::FormatRange &range : ranges)
    attributes.append({QInputMethodEvent::TextFormat, range.start - caret, range.length,
                       QVariant::fromValue<QTextFormat>(range.format)});
  QInputMethodEvent formats(QString(), attributes);
  sending_ = true;
  QCoreApplication::sendEvent(field_, &formats);
  sending_ = false;
  text_ = text;
  formats_ = ranges;
  field_->update();
}

void LineEditEmoji::paintEmoji(const QPaintEvent &event) {
  // A text just changed has its stand-ins made anew right after.
  if (field_->text() != text_)
    return;
  // The field's text laid out as the field lays it out, placed where the field's caret says.
  const QFont font = field_->font();
  QTextLayout layout(text_, font);
  layout.setFormats(formats_);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  EmojiGlyphCache::oneLineWidth(layout);
  if (layout.lineCount() == 0)
    return;
  const QTextLine line = layout.lineAt(0);
  const QRect caret = field_->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const int position = std::clamp(field_->cursorPosition(), 0, int(text_.size()));
  const QPointF topLeft(caret.x() + caretRectangleLead - line.cursorToX(position), caret.y());
  QPainter painter(field_);
  // Within the field's text area: the text scrolls under its frame.
  const QRect area = field_->contentsRect().marginsRemoved(field_->textMargins());
  painter.setClipRect(area.intersected(event.rect()));
  QList<QTextLayout::FormatRange> selections;
  if (field_->hasSelectedText()) {
    QTextCharFormat selected;
    selected.setBackground(field_->palette().highlight());
    selections.append({field_->selectionStart(), field_->selectionLength(), selected});
    coverSelectedStandIns(painter, line, topLeft);
  }
  EmojiHighlighter::paintLayout(painter, layout, text_, font, topLeft, QRectF(event.rect()),
                                selections, field_->palette().highlight().color());
}

// The field draws its selected text in the selection's colour of text, whatever the text's own
// formats say: the stand-ins' glyphs too, which the plain font lacks and draws as boxes, their
// ink reaching past their own space where their spacing is less than nothing. The emoji go over
// the selection's background alone, laid again wherever the field drew them within it.
void LineEditEmoji::coverSelectedStandIns(QPainter &painter, const QTextLine &line,
                                          const QPointF &topLeft) const {
  const int selectionStart = field_->selectionStart();
  const int selectionEnd = selectionStart + field_->selectionLength();
  const qreal selectionLeft = line.cursorToX(selectionStart);
  const qreal selectionRight = line.cursorToX(selectionEnd);
  const QRectF selection(topLeft.x() + std::min(selectionLeft, selectionRight),
                         topLeft.y() + line.y(), std::abs(selectionRight - selectionLeft),
                         line.height());
  for (const QTextLayout::FormatRange &range : formats_) {
    const int from = std::max(range.start, selectionStart);
    const int to = std::min(range.start + range.length, selectionEnd);
    if (from >= to)
      continue;
    const qreal left = line.cursorToX(from);
    const qreal right = line.cursorToX(to);
    QRectF covered(topLeft.x() + std::min(left, right), selection.top(), std::abs(right - left),
                   selection.height());
    // Each glyph's own ink (a run's rectangle is the space the layout gives it).
    for (const QGlyphRun &glyphs : line.glyphRuns(from, to - from)) {
      const QRawFont font = glyphs.rawFont();
      const QList<quint32> indexes = glyphs.glyphIndexes();
      const QList<QPointF> positions = glyphs.positions();
      for (qsizetype glyph = 0; glyph < std::min(indexes.size(), positions.size()); ++glyph)
        covered |= font.boundingRect(indexes[glyph]).translated(positions[glyph] + topLeft);
    }
    painter.fillRect(covered & selection, field_->palette().highlight());
  }
}
