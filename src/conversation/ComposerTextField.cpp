#include "conversation/ComposerTextField.h"

#include "conversation/EmojiHighlighter.h"
#include "transcript/DroppedFiles.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

ComposerTextField::ComposerTextField(QWidget *parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("composerTextField"));
  setFrameShape(QFrame::NoFrame);
  setBackgroundVisible(false);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  document()->setDocumentMargin(0);
  // Emoji look as the transcript shows them: in colour.
  new EmojiHighlighter(document());
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setTabChangesFocus(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    updateHeight();
    if (!settingText_)
      emit edited(toPlainText());
  });
  updateHeight();
}

void ComposerTextField::setText(const QString &text) {
  const QString current = toPlainText();
  if (current == text)
    return;
  // Replace only the differing middle: the caret before it stays put, after it moves with it.
  qsizetype prefix = 0;
  const qsizetype shorter = qMin(current.size(), text.size());
  while (prefix < shorter && current[prefix] == text[prefix])
    ++prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix &&
         current[current.size() - 1 - suffix] == text[text.size() - 1 - suffix])
    ++suffix;
  // Never split a surrogate pair.
  if (prefix > 0 && QChar::isHighSurrogate(current[prefix - 1].unicode()))
    --prefix;
  if (suffix > 0 && QChar::isLowSurrogate(current[current.size() - suffix].unicode()))
    --suffix;

  QTextCursor caret = textCursor();
  const int caretPosition = caret.position();
  QTextCursor edit(document());
  edit.setPosition(int(prefix));
  edit.setPosition(int(current.size() - suffix), QTextCursor::KeepAnchor);
  settingText_ = true;
  edit.insertText(text.mid(prefix, text.size() - suffix - prefix));
  settingText_ = false;
  // A caret inside the replaced part goes to its end.
  int newPosition = caretPosition;
  if (caretPosition > prefix)
    newPosition = int(qMax<qsizetype>(prefix + (text.size() - suffix - prefix),
                                      caretPosition + (text.size() - current.size())));
  caret.setPosition(qBound(0, newPosition, int(text.size())));
  setTextCursor(caret);
}

void ComposerTextField::keyPressEvent(QKeyEvent *event) {
  const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
    emit submitted();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

namespace {

// A drag of files is ignored here, and an ignored drag event goes on to the parents: the pane
// takes the files.
bool leftToThePane(QDropEvent *event) {
  if (DroppedFiles::localFileUrls(event->mimeData()).isEmpty())
    return false;
  event->ignore();
  return true;
}

} // namespace

void ComposerTextField::dragEnterEvent(QDragEnterEvent *event) {
  if (!leftToThePane(event))
    QPlainTextEdit::dragEnterEvent(event);
}

void ComposerTextField::dragMoveEvent(QDragMoveEvent *event) {
  if (!leftToThePane(event))
    QPlainTextEdit::dragMoveEvent(event);
}

void ComposerTextField::dropEvent(QDropEvent *event) {
  if (!leftToThePane(event))
    QPlainTextEdit::dropEvent(event);
}

void ComposerTextField::resizeEvent(QResizeEvent *event) {
  QPlainTextEdit::resizeEvent(event);
  updateHeight();
}

int ComposerTextField::heightForLines(int lines) const {
  const QMargins margins = contentsMargins();
  return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom() +
         2 * int(document()->documentMargin()) + 2;
}

void ComposerTextField::updateHeight() {
  // The plain-text layout measures its height in wrapped lines.
  const int lines = int(document()->documentLayout()->documentSize().height());
  const int shown = qBound(minimumLines, lines, maximumLines);
  if (shown == visibleLines_ && height() == heightForLines(shown))
    return;
  visibleLines_ = shown;
  setFixedHeight(heightForLines(shown));
  updateGeometry();
}

QSize ComposerTextField::sizeHint() const {
  return {QPlainTextEdit::sizeHint().width(), heightForLines(visibleLines_)};
}

QSize ComposerTextField::minimumSizeHint() const {
  return {0, heightForLines(minimumLines)};
}
