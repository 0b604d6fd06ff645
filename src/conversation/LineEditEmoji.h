#pragma once

#include <QObject>
#include <QString>
#include <QTextLayout>

class QLineEdit;
class QPaintEvent;
class QPainter;
class QPointF;
class QTextLine;

// Draws the emoji of a one-line text field as the composer draws them: each sequence whole and in
// colour, from the glyph cache (EmojiGlyphCache), each sequence decoded once per size however
// often it occurs and however often the field is drawn. The field lays its emoji out as blank
// space as wide as their images (EmojiHighlighter::standIns), and the images are drawn over that
// space after the field has drawn itself. A line edit takes formats for its text only with an
// input method's event, so the formats go in as one with no text to commit and no text being
// composed, anew at each change of the text; while an input method composes text its own formats
// stand, and the emoji wait for it to commit.
class LineEditEmoji : public QObject {
  Q_OBJECT
public:
  // Colours the field's emoji for as long as it lives.
  static void install(QLineEdit *field);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  explicit LineEditEmoji(QLineEdit *field);
  void apply();
  void paintEmoji(const QPaintEvent &event);
  void coverSelectedStandIns(QPainter &painter, const QTextLine &line,
                             const QPointF &topLeft) const;

  QLineEdit *field_;
  // The text and the formats last given to the field.
  QString text_;
  QList<QTextLayout::FormatRange> formats_;
  bool composing_ = false;
  bool sending_ = false;
  bool painting_ = false;
};
