#pragma once

#include "transcript/MessageViewStyle.h"

#include <QColor>
#include <QString>
#include <QWidget>

// The sample conversation at the top of a built-in style's card: a received bubble on the
// leading side and a sent one on the trailing side, in the style's bubble colours, on a neutral
// gradient that follows the light or dark appearance. Drawn natively and read from the palette
// at every paint, so a flip of the appearance recolours it at once.
class StylePreview : public QWidget {
  Q_OBJECT
public:
  static constexpr int minimumHeight = 130;
  static constexpr auto receivedText = "Hello from Mira";
  static constexpr auto sentText = "This style looks wonderful!";

  explicit StylePreview(MessageViewStyle style, QWidget *parent = nullptr);

  MessageViewStyle style() const { return style_; }

  // The bubble colour of the style; transparent for a style that is not one of the six.
  static QColor previewColor(bool outgoing, MessageViewStyle style, bool dark);
  static QColor textColour(bool dark);
  // The background gradient's first (top leading) and second (bottom trailing) colour.
  static QColor gradientStart(bool dark);
  static QColor gradientEnd(bool dark);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  // One bubble row: its rectangle within the row's width.
  void previewMessage(QPainter &painter, const QString &text, bool outgoing, const QRectF &row,
                      bool dark) const;
  QFont captionFont() const;
  QSizeF bubbleSize(const QString &text, qreal maximumWidth) const;

  MessageViewStyle style_;
};
