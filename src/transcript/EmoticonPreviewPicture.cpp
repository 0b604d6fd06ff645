#include "transcript/EmoticonPreviewPicture.h"

#include "transcript/EmoticonPreviewText.h"

#include <QImage>
#include <QPainter>

QSizeF EmoticonPreviewPicture::intrinsicSize(QTextDocument *, int, const QTextFormat &) {
  return {EmoticonPreviewText::pictureSide, EmoticonPreviewText::pictureSide};
}

void EmoticonPreviewPicture::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                        const QTextFormat &format) {
  const QImage picture = format.property(imageProperty).value<QImage>();
  const QRectF square = rect.translated(0, EmoticonPreviewText::pictureLowering);
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(EmoticonPreviewText::fittedRect(square, picture.size()), picture);
  painter->restore();
}
