#pragma once

#include <QLabel>

// A label of one plain line whose emoji are drawn in colour from the glyph cache (EmojiTextLine):
// each sequence whole, decoded once per size however often the label is drawn. Its text stays
// plain, never read as markup, is placed as the label's alignment says and is cut after a whole
// character with an ellipsis where it is wider than the label; a label showing a picture, a
// label that wraps and a text without emoji are drawn as any QLabel.
class EmojiLineLabel : public QLabel {
  Q_OBJECT
public:
  explicit EmojiLineLabel(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};
