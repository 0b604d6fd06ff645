#include "conversation/LineEditEmoji.h"

#include "conversation/EmojiGlyphCache.h"
#include "conversation/EmojiHighlighter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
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
  }
  EmojiHighlighter::paintLayout(painter, layout, text_, font, topLeft, QRectF(event.rect()),
                                selections, field_->palette().highlight().color());
}
