#include "conversation/ComposerTextField.h"

#include "conversation/EmojiHighlighter.h"
#include "conversation/ParagraphSeams.h"
#include "core/TextDifference.h"
#include "transcript/DroppedFiles.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <span>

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
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int position, int removed, int added) {
            mirror_.update(*document(), position, removed, added);
            keepLongParagraphsShaped(position, added);
            chooseWrapping(position, removed, added);
          });
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    updateHeight();
    if (!settingText_)
      emit edited(mirror_.text());
  });
  updateHeight();
}

namespace {

// What ends a run: a space, and an emoji (a symbol of its own, or outside the basic plane as most
// are). Lines break around emoji as around words and Qt lays them out in one pass, so a text of
// emoji keeps breaking at words.
bool breaksTheRun(QChar unit) {
  return unit.isSpace() || unit.isSurrogate() || unit.category() == QChar::Symbol_Other;
}

// Whether the document's text in [from, to) takes in a run of at least
// ComposerTextField::longUnbrokenRun units without a space or an emoji, reading at most that far
// either side of it, block by block (a run ends with its block).
bool holdsLongUnbrokenRun(const QTextDocument &document, qsizetype from, qsizetype to) {
  constexpr qsizetype longest = ComposerTextField::longUnbrokenRun;
  from = std::max<qsizetype>(0, from - longest);
  to += longest;
  for (QTextBlock block = document.findBlock(int(from)); block.isValid() && block.position() < to;
       block = block.next()) {
    if (block.length() <= longest)
      continue;
    const QString text = block.text();
    const qsizetype begin = std::max<qsizetype>(0, from - block.position());
    const qsizetype end = std::min(text.size(), to - block.position());
    qsizetype run = 0;
    for (qsizetype i = begin; i < end; ++i) {
      run = breaksTheRun(text[i]) ? 0 : run + 1;
      if (run >= longest)
        return true;
    }
  }
  return false;
}

} // namespace

void ComposerTextField::keepLongParagraphsShaped(int position, int added) {
  // A layout forgets its shaped text once its lines are made, and shapes the whole paragraph
  // again for each caret placed and each frame drawn: a long paragraph keeps it until it
  // changes. Told before the layout is made anew.
  const QTextBlock last = document()->findBlock(position + added);
  for (QTextBlock block = document()->findBlock(position); block.isValid(); block = block.next()) {
    if (block.length() > longParagraph)
      block.layout()->setCacheEnabled(true);
    if (block == last)
      break;
  }
}

void ComposerTextField::chooseWrapping(int position, int removed, int added) {
  // Qt's line breaker, wrapping at words, looks for the next word's end from the start of each
  // line, and in a run without one reads to the run's end before it breaks the line anywhere:
  // a paragraph of hundreds of kilobytes without a space took seconds to lay out, and again at
  // each key. Breaking anywhere lays it out in one pass and breaks such a run where wrapping at
  // words would have: the field breaks anywhere while its text holds a run longer than many
  // lines, and at words otherwise.
  bool unbroken = longRun_;
  if (!longRun_)
    unbroken = holdsLongUnbrokenRun(*document(), position, position + added);
  else if (removed > 0)
    unbroken = holdsLongUnbrokenRun(*document(), 0, document()->characterCount());
  if (unbroken == longRun_)
    return;
  longRun_ = unbroken;
  setWordWrapMode(unbroken ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void ComposerTextField::setText(const QString &text) {
  // The view model hands back the very text the field gave it: equal without reading it.
  const QString current = mirror_.text();
  if (current == text)
    return;
  // Replace only the places that differ (emoji shortcuts replaced across a pasted text are
  // many small ones), as one step to undo. The caret before a place stays put, after it moves
  // with it, and a caret inside a replaced part goes to its end.
  const QList<TextDifference::Hunk> hunks = TextDifference::hunks(current, text);
  QTextCursor caret = textCursor();
  const ParagraphSeams::Map before(mirror_);
  const qsizetype caretPosition = before.textPosition(caret.position());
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
  // From the last place to the first: the places before each stay where the map has them.
  for (auto hunk = hunks.crbegin(); hunk != hunks.crend(); ++hunk) {
    const qsizetype end = hunk->aStart + hunk->aLength;
    edit.setPosition(before.documentPosition(hunk->aStart));
    edit.setPosition(before.documentPosition(end, hunk->aLength == 0), QTextCursor::KeepAnchor);
    ParagraphSeams::insert(edit, QStringView(text).sliced(hunk->bStart, hunk->bLength));
  }
  edit.endEditBlock();
  settingText_ = false;
  // The text the field now holds is the one given: shared with it, later comparisons with it
  // need not read it.
  mirror_.adopt(text);
  caret.setPosition(ParagraphSeams::Map(mirror_).documentPosition(
      qBound<qsizetype>(0, newPosition, text.size())));
  setTextCursor(caret);
}

namespace {

// The keys that move the caret or delete backward, and forward, over the text.
constexpr QKeySequence::StandardKey backwardKeys[] = {
    QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
    QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord,
    QKeySequence::DeleteStartOfWord};
constexpr QKeySequence::StandardKey forwardKeys[] = {
    QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, QKeySequence::MoveToNextWord,
    QKeySequence::SelectNextWord, QKeySequence::DeleteEndOfWord};

bool matchesAny(QKeyEvent *event, std::span<const QKeySequence::StandardKey> keys) {
  return std::any_of(keys.begin(), keys.end(),
                     [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

} // namespace

void ComposerTextField::keyPressEvent(QKeyEvent *event) {
  const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
    emit submitted();
    return;
  }
  QTextCursor caret = textCursor();
  // The two sides of a seam are one place in the text: a key that goes back from just after a
  // seam, or forward from just before one, first crosses it, and then goes a character as
  // anywhere else. Backspace and Delete with any modifier delete (not every platform lists them
  // as keys). A selection a key deletes or collapses is left to the key.
  const bool deletes = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
  const bool backward = event->key() == Qt::Key_Backspace || matchesAny(event, backwardKeys);
  const bool forward =
      !backward && (event->key() == Qt::Key_Delete || matchesAny(event, forwardKeys));
  const bool extends = (event->modifiers() & Qt::ShiftModifier) && !deletes;
  if ((backward || forward) && (!caret.hasSelection() || extends)) {
    const QTextCursor::MoveMode mode = extends ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    if (backward && caret.atBlockStart() && ParagraphSeams::isSeam(caret.block())) {
      caret.setPosition(caret.position() - 1, mode);
      setTextCursor(caret);
    } else if (forward && caret.atBlockEnd() && ParagraphSeams::isSeam(caret.block().next())) {
      caret.setPosition(caret.position() + 1, mode);
      setTextCursor(caret);
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

QString ComposerTextField::toPlainText() const {
  return ParagraphSeams::text(*document());
}

QMimeData *ComposerTextField::createMimeDataFromSelection() const {
  // The selected text, without the seams.
  const QTextCursor caret = textCursor();
  auto *selected = new QMimeData;
  selected->setText(
      ParagraphSeams::text(*document(), caret.selectionStart(), caret.selectionEnd()));
  return selected;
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
  if (!source || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  // Read afresh: a text dragged within the field has just been taken out of it, in an edit
  // block that tells of it only after the drop.
  const QString current = ParagraphSeams::text(*document());
  const ParagraphSeams::Map map(*document());
  QTextCursor cursor = textCursor();
  const qsizetype start = map.textPosition(cursor.selectionStart());
  const qsizetype end = map.textPosition(cursor.selectionEnd());
  // The document keeps one line break of a "\r\n".
  QString inserted = source->text();
  inserted.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QString pasted = current;
  pasted.replace(start, end - start, inserted);
  const std::optional<QString> ruled = pasteRule_ ? pasteRule_(pasted) : std::nullopt;
  const QString &wanted = ruled ? *ruled : pasted;
  // One place changes: from the first unit that differs to the last.
  const qsizetype prefix = TextDifference::commonPrefix(current, wanted);
  const qsizetype suffix = TextDifference::commonSuffix(
      current, wanted, std::min(current.size(), wanted.size()) - prefix);
  const qsizetype oldEnd = current.size() - suffix;
  const qsizetype newEnd = wanted.size() - suffix;
  // The caret goes after what was pasted, or after a replacement that took in its end.
  const qsizetype caret = end >= oldEnd ? wanted.size() - (current.size() - end) : newEnd;
  cursor.setPosition(map.documentPosition(prefix));
  cursor.setPosition(map.documentPosition(oldEnd, prefix == oldEnd), QTextCursor::KeepAnchor);
  // The field tells of the change when the edit it is part of ends (a paste by key or a drop
  // ends after this): the text is known until then, and forgotten at the latest by the next turn
  // of the event loop, before any other change can come.
  mirror_.expect(wanted);
  QMetaObject::invokeMethod(
      this, [this] { mirror_.expect(std::nullopt); }, Qt::QueuedConnection);
  cursor.beginEditBlock();
  ParagraphSeams::insert(cursor, QStringView(wanted).sliced(prefix, newEnd - prefix));
  cursor.endEditBlock();
  cursor.setPosition(ParagraphSeams::Map(*document()).documentPosition(caret));
  setTextCursor(cursor);
  ensureCursorVisible();
}

void ComposerTextField::paintEvent(QPaintEvent *event) {
  // The placeholder is the base class's to draw, and an empty field has nothing else.
  if (document()->isEmpty() && !placeholderText().isEmpty()) {
    QPlainTextEdit::paintEvent(event);
    return;
  }
  // Block by block as the base class draws them, but each block's emoji between its text and the
  // caret: the caret shows over an emoji, and a selected emoji is tinted as selected.
  QPainter painter(viewport());
  const QRectF exposed = event->rect();
  painter.setClipRect(exposed);
  const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
  painter.setPen(context.palette.text().color());
  const QColor tint = context.palette.highlight().color();
  const bool caretShown = !isReadOnly() || (textInteractionFlags() & Qt::TextSelectableByKeyboard);
  const QPointF offset = contentOffset();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF area = blockBoundingGeometry(block).translated(offset);
    if (area.top() > exposed.bottom())
      break;
    if (!block.isVisible() || area.bottom() < exposed.top())
      continue;
    const int start = block.position();
    const int length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const QAbstractTextDocumentLayout::Selection &selection : context.selections) {
      const int from = selection.cursor.selectionStart() - start;
      const int to = selection.cursor.selectionEnd() - start;
      if (from < length && to > 0 && to > from)
        selections.append({from, to - from, selection.format});
    }
    QTextLayout *layout = block.layout();
    const QList<QTextLayout::FormatRange> drawn =
        EmojiHighlighter::selectionsOver(block, selections);
    layout->draw(&painter, area.topLeft(), drawn, exposed);
    EmojiHighlighter::paintBlock(painter, block, area.topLeft(), exposed, selections, tint);
    int caret = context.cursorPosition;
    // While an input method composes text the caret is in its text.
    if (caret < -1 && !layout->preeditAreaText().isEmpty())
      caret = layout->preeditAreaPosition() - (caret + 2);
    else if (caretShown && caret >= start && caret < start + length)
      caret -= start;
    else
      caret = -1;
    if (caret >= 0)
      layout->drawCursor(&painter, area.topLeft(), caret, cursorWidth());
  }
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
