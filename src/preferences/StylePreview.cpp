/*
 * Draws two sample message bubbles on a rounded gradient card, in colours looked up from a fixed
 * table by style, direction and appearance. paintEvent() measures both texts with bubbleSize(),
 * centres the pair vertically and hands each row to previewMessage(), which measures again to
 * place the bubble at the left or right. The two measurements agree because both use captionFont()
 * and the same row width; the painter must carry that font as well.
 */
#include "preferences/StylePreview.h"

#include "core/SystemColors.h"
#include "preferences/PreferencesLook.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace {

// Plain floats keep the bubble table constexpr; the QColor is made when a colour is looked up.
struct StylePreviewRgb {
  float red, green, blue;
  QColor colour() const { return QColor::fromRgbF(red, green, blue); }
};

struct StylePreviewBubbles {
  MessageViewStyle style;
  StylePreviewRgb lightReceived, lightSent, darkReceived, darkSent;
};

constexpr std::array<StylePreviewBubbles, 6> stylePreviewBubbleTable{{
    {MessageViewStyle::nightShiftMoonstone,
     {0.95f, 0.95f, 0.98f},
     {0.89f, 0.87f, 0.98f},
     {0.16f, 0.18f, 0.25f},
     {0.34f, 0.31f, 0.55f}},
    {MessageViewStyle::nightShiftEmber,
     {0.98f, 0.95f, 0.91f},
     {0.97f, 0.84f, 0.72f},
     {0.16f, 0.15f, 0.14f},
     {0.48f, 0.29f, 0.17f}},
    {MessageViewStyle::nightShiftDeepSea,
     {0.91f, 0.96f, 0.97f},
     {0.73f, 0.91f, 0.93f},
     {0.08f, 0.17f, 0.23f},
     {0.08f, 0.34f, 0.38f}},
    {MessageViewStyle::nightShiftSage,
     {0.95f, 0.97f, 0.93f},
     {0.79f, 0.89f, 0.78f},
     {0.12f, 0.18f, 0.15f},
     {0.22f, 0.38f, 0.27f}},
    {MessageViewStyle::nightShiftSolar,
     {0.88f, 0.98f, 0.99f},
     {0.55f, 0.92f, 0.95f},
     {0.08f, 0.22f, 0.28f},
     {0.05f, 0.40f, 0.48f}},
    {MessageViewStyle::nightShiftInkberry,
     {0.08f, 0.68f, 0.92f},
     {0.08f, 0.68f, 0.92f},
     {0.04f, 0.48f, 0.72f},
     {0.04f, 0.48f, 0.72f}},
}};

constexpr qreal stylePreviewPadding = 12;
constexpr qreal stylePreviewRowSpacing = 8;
constexpr qreal stylePreviewBubblePadding = 8;
constexpr qreal stylePreviewBubbleRadius = 10;
constexpr qreal stylePreviewCornerRadius = 12;
constexpr qreal stylePreviewCyanOpacity = 0.08;

} // namespace

StylePreview::StylePreview(MessageViewStyle style, QWidget *parent)
    : QWidget(parent), style_(style) {
  // The height stays at the size hint's 130 while the width takes what the layout offers.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QString::fromUtf8(receivedText) + QLatin1Char('\n') +
                    QString::fromUtf8(sentText));
}

QColor StylePreview::previewColor(bool outgoing, MessageViewStyle style, bool dark) {
  // Searches by style, so the table's order does not matter. For nightShiftEmber, outgoing and
  // dark, the result is darkSent, (0.48, 0.29, 0.17).
  for (const StylePreviewBubbles &entry : stylePreviewBubbleTable) {
    if (entry.style != style)
      continue;
    if (dark)
      return (outgoing ? entry.darkSent : entry.darkReceived).colour();
    return (outgoing ? entry.lightSent : entry.lightReceived).colour();
  }
  return QColor(Qt::transparent);
}

QColor StylePreview::textColour(bool dark) {
  return dark ? QColor::fromRgbF(0.91f, 0.92f, 0.95f) : QColor::fromRgbF(0.12f, 0.13f, 0.16f);
}

QColor StylePreview::gradientStart(bool dark) {
  return dark ? QColor::fromRgbF(0.08f, 0.09f, 0.13f) : QColor(Qt::white);
}

QColor StylePreview::gradientEnd(bool dark) {
  // The light end colour is cyan at an opacity of 0.08, so what lies behind the widget shows
  // through towards that corner.
  return dark ? QColor::fromRgbF(0.05f, 0.12f, 0.15f)
              : PreferencesLook::withOpacity(QColor(Qt::cyan), stylePreviewCyanOpacity);
}

QFont StylePreview::captionFont() const {
  QFont caption = font();
  caption.setPixelSize(PreferencesLook::pixelSize(PreferencesLook::TextStyle::caption));
  return caption;
}

QSizeF StylePreview::bubbleSize(const QString &text, qreal maximumWidth) const {
  // The text wraps within the width left inside the padding: 200 becomes 184. The floor of 1 keeps
  // the wrapping width positive in a very narrow row.
  const qreal textWidth = qMax<qreal>(1, maximumWidth - 2 * stylePreviewBubblePadding);
  const QRectF bounds =
      QFontMetricsF(captionFont())
          .boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap | Qt::AlignLeft, text);
  // Padding is added back on each side, so a text of 90 by 14 gives a bubble of 106 by 30.
  return bounds.size() + QSizeF(2 * stylePreviewBubblePadding, 2 * stylePreviewBubblePadding);
}

QSize StylePreview::sizeHint() const {
  return QSize(2 * minimumHeight, minimumHeight);
}

QSize StylePreview::minimumSizeHint() const {
  return QSize(minimumHeight, minimumHeight);
}

void StylePreview::previewMessage(QPainter &painter, const QString &text, bool outgoing,
                                  const QRectF &row, bool dark) const {
  const QSizeF size = bubbleSize(text, row.width());
  // An outgoing bubble ends at the row's right edge: with the edge at 248 and a width of 100 it
  // starts at 148.
  const qreal left = outgoing ? row.right() - size.width() : row.left();
  const QRectF bubble(QPointF(left, row.top()), size);
  QPainterPath shape;
  shape.addRoundedRect(bubble, stylePreviewBubbleRadius, stylePreviewBubbleRadius);
  painter.fillPath(shape, previewColor(outgoing, style_, dark));
  painter.setPen(textColour(dark));
  painter.drawText(bubble.adjusted(stylePreviewBubblePadding, stylePreviewBubblePadding,
                                   -stylePreviewBubblePadding, -stylePreviewBubblePadding),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
}

void StylePreview::paintEvent(QPaintEvent *) {
  const bool dark = SystemColors::darkAppearance(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area(rect());
  QPainterPath clip;
  clip.addRoundedRect(area, stylePreviewCornerRadius, stylePreviewCornerRadius);
  // Clips before the background fill, so the gradient gets the rounded corners too.
  painter.setClipPath(clip);
  QLinearGradient background(area.topLeft(), area.bottomRight());
  background.setColorAt(0, gradientStart(dark));
  background.setColorAt(1, gradientEnd(dark));
  painter.fillRect(area, background);

  painter.setFont(captionFont());
  const QRectF inner = area.adjusted(stylePreviewPadding, stylePreviewPadding, -stylePreviewPadding,
                                     -stylePreviewPadding);
  const QString received = QString::fromUtf8(receivedText);
  const QString sent = QString::fromUtf8(sentText);
  const qreal firstHeight = bubbleSize(received, inner.width()).height();
  const qreal secondHeight = bubbleSize(sent, inner.width()).height();
  // The two rows stay centred in the card's height.
  const qreal total = firstHeight + stylePreviewRowSpacing + secondHeight;
  // At a height of 130 the inner area is 106 high; two bubbles of 30 with the gap of 8 take 68, so
  // the first row starts at 12 + 19 = 31 and the second at 69. Contents taller than the inner area
  // start at its top instead of above it.
  const qreal top = inner.top() + qMax<qreal>(0, (inner.height() - total) / 2);
  previewMessage(painter, received, false, QRectF(inner.left(), top, inner.width(), firstHeight),
                 dark);
  previewMessage(
      painter, sent, true,
      QRectF(inner.left(), top + firstHeight + stylePreviewRowSpacing, inner.width(), secondHeight),
      dark);
}
