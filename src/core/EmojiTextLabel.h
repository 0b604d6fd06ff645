#pragma once

#include <QLabel>

// A plain-text label of one line whose emoji are drawn in colour (core/EmojiFont.h): its text
// stays plain, never read as markup, and the rest of it is drawn in the label's own font. A
// label without emoji, or one that wraps, is drawn as any QLabel.
class EmojiTextLabel : public QLabel {
  Q_OBJECT
public:
  explicit EmojiTextLabel(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};
