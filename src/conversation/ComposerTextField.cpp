#include "conversation/ComposerTextField.h"

#include "conversation/EmojiHighlighter.h"
#include "core/TextDifference.h"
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
    // setText() knows the text it set; the user's change is read from the document, once.
    if (settingText_)
      return;
    text_ = toPlainText();
    emit edited(text_);
  });
  updateHeight();
}

void ComposerTextField::setText(const QString &text) {
  // The view model hands back the very text the field gave it: equal without reading it.
  const QString current = text_;
  if (current == text)
    return;
  // Replace only the places that differ (emoji shortcuts replaced across a pasted text are
  // many small ones), as one step to undo. The caret before a place stays put, after it moves
  // with it, and a caret inside a replaced part goes to its end.
  const QList<TextDifference::Hunk> hunks = TextDifference::hunks(current, text);
  QTextCursor caret = textCursor();
  const qsizetype caretPosition = caret.position();
  qsizetype newPosition = caretPosition;
  for (const TextDifference::Hunk &hunk : hunks) {
    if (caretPosition > hunk.aStart + hunk.aLength)
      newPosition += hunk.bLength - hunk.aLength;
    else if (caretPosition > hunk.aStart)
      newPosition = hunk.bStart + hunk.bLength;
  }
  QTextCursor edit(document());
  settingText_ = true;
  edit.beginEditBlock();
  for (auto hunk = hunks.crbegin(); hunk != hunks.crend(); ++hunk) {
    edit.setPosition(int(hunk->aStart));
    edit.setPosition(int(hunk->aStart + hunk->aLength), QTextCursor::KeepAnchor);
    edit.insertText(text.sliced(hunk->bStart, hunk->bLength));
  }
  edit.endEditBlock();
  settingText_ = false;
  text_ = text;
  caret.setPosition(int(qBound<qsizetype>(0, newPosition, text.size())));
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
  if (DroppedFiles::desktopFiles(event).isEmpty())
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

void ComposerTextField::insertFromMimeData(const QMimeData *source) {
  if (!pasteRule_ || !source || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  // Read afresh: a text dragged within the field has just been taken out of it, in an edit
  // block that tells of it only after the drop.
  const QString current = toPlainText();
  QTextCursor cursor = textCursor();
  const qsizetype start = cursor.selectionStart();
  const qsizetype end = cursor.selectionEnd();
  // The document keeps one line break of a "\r\n".
  QString inserted = source->text();
  inserted.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QString pasted = current;
  pasted.replace(start, end - start, inserted);
  const std::optional<QString> ruled = pasteRule_(pasted);
  const QString &wanted = ruled ? *ruled : pasted;
  // One place changes: from the first unit that differs to the last.
  const qsizetype prefix = TextDifference::commonPrefix(current, wanted);
  const qsizetype suffix = TextDifference::commonSuffix(
      current, wanted, std::min(current.size(), wanted.size()) - prefix);
  const qsizetype oldEnd = current.size() - suffix;
  const qsizetype newEnd = wanted.size() - suffix;
  // The caret goes after what was pasted, or after a replacement that took in its end.
  const qsizetype caret = end >= oldEnd ? wanted.size() - (current.size() - end) : newEnd;
  cursor.setPosition(int(prefix));
  cursor.setPosition(int(oldEnd), QTextCursor::KeepAnchor);
  cursor.insertText(wanted.sliced(prefix, newEnd - prefix));
  cursor.setPosition(int(caret));
  setTextCursor(cursor);
  ensureCursorVisible();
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
