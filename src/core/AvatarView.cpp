/*
 * Keeps what an avatar is made of and draws it as a circle. The constructor and the setters store
 * their value and go through rebuild, which reads the picture file again, fixes the widget's size
 * and asks for a repaint. Painting then works from the picture held in memory and touches no file.
 * The drawing itself is static and takes all it needs as arguments, so the widget and other
 * painters share it.
 */
#include "core/AvatarView.h"

#include "core/SymbolIcon.h"
#include "core/SystemColors.h"

#include <QGraphicsDropShadowEffect>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QColor discTop = [] {
  QColor cyan(50, 173, 230);
  cyan.setAlphaF(0.8f);
  return cyan;
}();

} // namespace

AvatarView::AvatarView(QString text, std::optional<QString> symbol, std::optional<QString> path,
                       qreal size, QWidget *parent)
    : QWidget(parent), text_(std::move(text)), symbol_(std::move(symbol)), path_(std::move(path)),
      size_(size) {
  // The shadow is an effect so that it falls outside the avatar without widening its place
  // in a layout.
  auto *shadow = new QGraphicsDropShadowEffect(this);
  QColor shadowColor = SystemColors::blue;
  shadowColor.setAlphaF(0.12f);
  shadow->setColor(shadowColor);
  shadow->setBlurRadius(5);
  shadow->setOffset(0, 2);
  setGraphicsEffect(shadow);
  rebuild();
}

void AvatarView::setText(const QString &text) {
  text_ = text;
  rebuild();
}

void AvatarView::setSymbol(const std::optional<QString> &symbol) {
  symbol_ = symbol;
  rebuild();
}

void AvatarView::setPath(const std::optional<QString> &path) {
  path_ = path;
  rebuild();
}

void AvatarView::setAvatarSize(qreal size) {
  size_ = size;
  rebuild();
}

// The order of these tests must match the one in paint, or this would report something other than
// what is drawn. A symbol that is set but empty still counts as a symbol and keeps the text from
// showing.
AvatarView::Content AvatarView::content() const {
  if (picture_)
    return Content::picture;
  if (symbol_)
    return Content::symbol;
  return Content::text;
}

QSize AvatarView::sizeHint() const {
  // A fractional size rounds up so the circle fits: 40.5 gives a side of 41, and paintEvent
  // centres the circle with 0.25 to spare on each side. A negative size gives 0.
  const int side = qMax(0, static_cast<int>(std::ceil(size_)));
  return {side, side};
}

void AvatarView::rebuild() {
  picture_ = readPicture(path_);
  setFixedSize(sizeHint());
  update();
}

std::optional<QImage> AvatarView::readPicture(const std::optional<QString> &path) {
  if (!path || path->isEmpty())
    return std::nullopt;
  QImageReader reader(*path);
  // Applies the orientation stored in the file's metadata, without which a photo taken with a
  // turned camera would lie on its side.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull())
    return std::nullopt;
  return image;
}

void AvatarView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRectF frame((width() - size_) / 2, (height() - size_) / 2, size_, size_);
  // At size 40 the text is 12.4 pixels, which at 96 dots per inch makes 9.3 points.
  QFont font = this->font();
  // Sizes are logical pixels; QFont counts typographic points.
  font.setPointSizeF(textPointSize() * 72.0 / logicalDpiY());
  font.setWeight(QFont::DemiBold);
  paint(painter, frame, text_, symbol_, picture_, font);
}

void AvatarView::paint(QPainter &painter, const QRectF &frame, const QString &text,
                       const std::optional<QString> &symbol, const std::optional<QImage> &picture,
                       const QFont &textFont) {
  // The clip, hints, pen and font set below must not leak into a caller that goes on drawing with
  // the same painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
  gradient.setColorAt(0, discTop);
  gradient.setColorAt(1, SystemColors::blue);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  // The disc is drawn under a picture too, so it shows through transparent parts.
  painter.drawEllipse(frame);

  if (picture) {
    // Fill the circle, keeping the picture's proportions, and cut away what overhangs.
    const QSizeF filled =
        QSizeF(picture->size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    // A 200 by 100 picture in a 40 by 40 frame is scaled to 80 by 40 and starts 20 to the left of
    // the frame.
    const QRectF target(frame.center().x() - filled.width() / 2,
                        frame.center().y() - filled.height() / 2, filled.width(), filled.height());
    QPainterPath circle;
    circle.addEllipse(frame);
    painter.setClipPath(circle);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *picture);
  } else if (symbol) {
    SymbolIcon::paint(painter, frame, *symbol, frame.width() * symbolScale, QFont::Medium,
                      Qt::white);
  } else {
    painter.setFont(textFont);
    painter.setPen(Qt::white);
    painter.drawText(frame, Qt::AlignCenter, text);
  }
  painter.restore();
}
