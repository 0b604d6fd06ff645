/*
 * Paints a translucent rounded frame with a symbol, a title and a hint stacked in its middle.
 * Everything is worked out from the widget's current size and font at each paint, so no layout or
 * child widget is involved.
 */
#include "conversation/FileDropOverlay.h"

#include "conversation/ConversationViewSupport.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal dropFillOpacity = 0.1;
constexpr qreal dropBorderWidth = 2;
// Dash and gap lengths in points; Qt counts them in pen widths.
constexpr qreal dropDash = 8;
constexpr qreal dropGap = 6;
constexpr int dropSymbolSize = 34;
constexpr int dropSpacing = 10;
constexpr auto dropSymbol = "tray.and.arrow.down.fill";

} // namespace

using namespace ConversationViewSupport;

FileDropOverlay::FileDropOverlay(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fileDropOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without a background of its own, the widget lets the pane beneath show through the faint fill.
  setAttribute(Qt::WA_NoSystemBackground);
  setAccessibleName(tr("Drop to attach"));
}

void FileDropOverlay::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The border is centred on this outline and reaches 1 beyond it, well within the inset of 10, so
  // the widget's edge doesn't cut it.
  const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  QPainterPath shape;
  shape.addRoundedRect(frame, cornerRadius, cornerRadius);
  QColor fill = SystemColors::accentBlue;
  // Only this copy turns translucent; the border and the texts use the full colour.
  fill.setAlphaF(dropFillOpacity);
  painter.fillPath(shape, fill);
  QPen border(SystemColors::accentBlue, dropBorderWidth);
  // 8 / 2 and 6 / 2 give a dash of 4 pen widths and a gap of 3.
  border.setDashPattern({dropDash / dropBorderWidth, dropGap / dropBorderWidth});
  painter.setPen(border);
  painter.drawPath(shape);

  QFont headline = font();
  headline.setPixelSize(headlineSize);
  headline.setWeight(QFont::DemiBold);
  const QFont caption = captionFont(font());
  const QString title = tr("Drop to attach");
  const QString hint = tr("You can add a caption and confirm before sending.");
  const qreal titleHeight = QFontMetricsF(headline).height();
  const qreal hintHeight = QFontMetricsF(caption).height();
  // With a title 20 high and a hint 15 high this is 34 + 10 + 20 + 10 + 15 = 89, so the symbol
  // starts 44.5 above the centre.
  const qreal total = dropSymbolSize + dropSpacing + titleHeight + dropSpacing + hintHeight;
  qreal top = frame.center().y() - total / 2;
  SymbolIcon::paint(
      painter,
      QRectF(frame.center().x() - dropSymbolSize / 2.0, top, dropSymbolSize, dropSymbolSize),
      QLatin1String(dropSymbol), dropSymbolSize, QFont::Medium, SystemColors::accentBlue);
  top += dropSymbolSize + dropSpacing;
  painter.setPen(SystemColors::accentBlue);
  painter.setFont(headline);
  painter.drawText(QRectF(frame.left(), top, frame.width(), titleHeight), Qt::AlignCenter, title);
  top += titleHeight + dropSpacing;
  painter.setFont(caption);
  painter.drawText(QRectF(frame.left(), top, frame.width(), hintHeight), Qt::AlignCenter, hint);
}
