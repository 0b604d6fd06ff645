#include "core/LineEditEmoji.h"

#include "core/EmojiFont.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTextCharFormat>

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
  // The colour font follows the field's size.
  if (watched == field_ && event->type() == QEvent::FontChange)
    QMetaObject::invokeMethod(this, &LineEditEmoji::apply, Qt::QueuedConnection);
  if (watched == field_ && event->type() == QEvent::InputMethod && !sending_) {
    composing_ = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
    // The input method's formats replace ours: made anew once it has committed its text.
    if (!composing_)
      QMetaObject::invokeMethod(this, &LineEditEmoji::apply, Qt::QueuedConnection);
  }
  return false;
}

void LineEditEmoji::apply() {
  if (composing_ || field_->echoMode() != QLineEdit::Normal)
    return;
  const QString text = field_->text();
  QList<QTextLayout::FormatRange> ranges;
  qsizetype emojiUnits = 0;
  for (const EmojiRun &run : emojiRuns(text))
    emojiUnits += run.length;
  if (emojiUnits > 0 && emojiUnits <= maximumEmojiUnits)
    ranges = emojiFormats(text, field_->font());
  if (ranges.isEmpty() && !applied_)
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
  applied_ = !ranges.isEmpty();
}
