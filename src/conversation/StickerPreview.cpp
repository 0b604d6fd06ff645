/*
 * Draws a sticker's still preview and words its kind for tooltips and accessible names. The widget
 * asks the loader for its picture at each paint and keeps no copy; a loaded signal for its path
 * schedules the repaint that fills it in.
 */
#include "conversation/StickerPreview.h"

#include "conversation/PictureGridView.h"
#include "conversation/PictureLoader.h"
#include "core/EmojiFont.h"

#include <QCoreApplication>
#include <QPainter>

namespace StickerPreview {

QString kindText(StickerFormat format) {
  static const QHash<StickerFormat, const char *> kinds = {
      {StickerFormat::webp, "Sticker"},
      {StickerFormat::animated, "Animated sticker · still preview"},
      {StickerFormat::video, "Video sticker · still preview"},
  };
  // A format outside the table reads as "Sticker"; translating on each call keeps the static table
  // to source texts.
  return QCoreApplication::translate("StickerPreview", kinds.value(format, "Sticker"));
}

QString accessibleText(const QString &emoji, StickerFormat format) {
  return emoji + QLatin1Char(' ') + kindText(format);
}

QString fallbackText(const QString &emoji) {
  return emoji.isEmpty() ? QString::fromUtf8(noEmojiMark) : emoji;
}

void paint(QPainter &painter, const QRectF &rect, const std::optional<QImage> &picture,
           const QString &emoji) {
  // Leaving before the emoji branch keeps the fallback from flashing up ahead of the picture.
  if (!picture)
    return;
  if (!picture->isNull()) {
    PictureCells::drawFitted(painter, rect, *picture);
    return;
  }
  // The painter is the caller's: the emoji font must not leak into what it draws next.
  painter.save();
  painter.setFont(emojiFont(painter.font(), int(emojiPointSize)));
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, fallbackText(emoji));
  painter.restore();
}

} // namespace StickerPreview

StickerPreviewView::StickerPreviewView(const std::optional<QString> &path, const QString &emoji,
                                       StickerFormat format, PictureLoader &pictures,
                                       QWidget *parent)
    : QWidget(parent), path_(path.value_or(QString())), emoji_(emoji), pictures_(pictures) {
  setObjectName(QStringLiteral("stickerPreview"));
  setToolTip(StickerPreview::kindText(format));
  setAccessibleName(StickerPreview::accessibleText(emoji, format));
  // The loader also reports other paths, so only a match repaints. The connection ends with this
  // widget, but the loader, held by reference, must outlive its last paint.
  connect(&pictures_, &PictureLoader::loaded, this, [this](const QString &loaded) {
    if (loaded == path_)
      update();
  });
}

void StickerPreviewView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  StickerPreview::paint(painter, rect(), pictures_.picture(path_), emoji_);
}
