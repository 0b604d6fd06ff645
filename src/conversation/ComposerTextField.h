#pragma once

#include "conversation/ParagraphSeams.h"

#include <QPlainTextEdit>
#include <functional>
#include <optional>

// The composer's text field: plain text without a frame or background of its own, one line high
// when empty and growing with its text up to eight lines, then scrolling. Return submits
// (Shift+Return starts a new line). setText() takes a text written elsewhere (the view model) and
// changes only the part that differs, so the caret stays where the user left it. A drag of files
// is left to the pane around the field, which attaches them (or refuses them in a chat without
// attachments): their paths never become text. Other drags (plain text) insert as usual. Lines
// break at words, and anywhere while the text holds a run of longUnbrokenRun units without a
// space or an emoji (laid out in one pass, where breaking at words reads the run again for each
// line). A paragraph of many thousands of units is held in pieces (ParagraphSeams), so that a key
// lays out one piece of it, not all of it; text() and what is copied are the text without them.
class ComposerTextField : public QPlainTextEdit {
  Q_OBJECT
  // The text as the field's own toPlainText() reads it.
  Q_PROPERTY(QString plainText READ toPlainText NOTIFY textChanged USER true)
public:
  static constexpr int minimumLines = 1;
  static constexpr int maximumLines = 8;
  // A run of this many units without a space or an emoji fills many lines: the field then breaks
  // its lines anywhere (such a run breaks anywhere in any case), which Qt lays out in one pass.
  static constexpr qsizetype longUnbrokenRun = 1000;
  // A paragraph this long keeps its shaped text between changes (the memory its layout takes
  // while it is made: a 252 KB paragraph left the process as large).
  static constexpr int longParagraph = 10000;

  explicit ComposerTextField(QWidget *parent = nullptr);

  // The document's plain text, kept as it changes: each change reads only what it replaced.
  const QString &text() const { return mirror_.text(); }
  // The document's text without the pieces' seams, read afresh (the document's own plain text
  // breaks a line at each seam).
  QString toPlainText() const;
  void setText(const QString &text);
  int visibleLines() const { return visibleLines_; }
  // What a paste would make of the whole text, applied before the pasted text goes in (the emoji
  // shortcuts): a paste of megabytes is then written into the document once, not written and
  // then rewritten wherever a shortcut was. Unset, a paste goes in as it is.
  using PasteRule = std::function<std::optional<QString>(const QString &text)>;
  void setPasteRule(PasteRule rule) { pasteRule_ = std::move(rule); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void submitted();
  // The user changed the text (not setText()).
  void edited(const QString &text);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void insertFromMimeData(const QMimeData *source) override;
  QMimeData *createMimeDataFromSelection() const override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void updateHeight();
  void chooseWrapping(int position, int removed, int added);
  void keepLongParagraphsShaped(int position, int added);
  int heightForLines(int lines) const;

  ParagraphSeams::Mirror mirror_;
  PasteRule pasteRule_;
  bool settingText_ = false;
  int visibleLines_ = minimumLines;
  // Whether the text holds a run of longUnbrokenRun units without a space or an emoji.
  bool longRun_ = false;
};
