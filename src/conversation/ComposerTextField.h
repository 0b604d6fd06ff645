#pragma once

#include <QPlainTextEdit>

// The composer's text field: plain text without a frame or background of its own, one line high
// when empty and growing with its text up to eight lines, then scrolling. Return submits
// (Shift+Return starts a new line). setText() takes a text written elsewhere (the view model) and
// changes only the part that differs, so the caret stays where the user left it. A drag of files
// is left to the pane around the field, which attaches them (or refuses them in a chat without
// attachments): their paths never become text. Other drags (plain text) insert as usual.
class ComposerTextField : public QPlainTextEdit {
  Q_OBJECT
public:
  static constexpr int minimumLines = 1;
  static constexpr int maximumLines = 8;

  explicit ComposerTextField(QWidget *parent = nullptr);

  QString text() const { return toPlainText(); }
  void setText(const QString &text);
  int visibleLines() const { return visibleLines_; }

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
  void resizeEvent(QResizeEvent *event) override;

private:
  void updateHeight();
  int heightForLines(int lines) const;

  bool settingText_ = false;
  int visibleLines_ = minimumLines;
};
