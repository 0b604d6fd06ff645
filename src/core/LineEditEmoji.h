#pragma once

#include <QObject>

class QLineEdit;

// Draws the emoji of a one-line text field as the composer draws them: each sequence whole and in
// colour (emojiFormats). A line edit takes formats for its text only with an input method's
// event, so the formats go in as one with no text to commit and no text being composed, anew at
// each change of the text; while an input method composes text its own formats stand.
// The colour emoji font's images are decoded at each layout of the text, so a text with more
// emoji than a field is ever typed with keeps the plain font (its sequences drawn in pieces).
class LineEditEmoji : public QObject {
  Q_OBJECT
public:
  // The most UTF-16 units of emoji drawn in colour in one field.
  static constexpr qsizetype maximumEmojiUnits = 512;

  // Colours the field's emoji for as long as it lives.
  static void install(QLineEdit *field);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  explicit LineEditEmoji(QLineEdit *field);
  void apply();

  QLineEdit *field_;
  bool composing_ = false;
  bool applied_ = false;
  bool sending_ = false;
};
