/*
 * Measures and draws emoji sequences, keeping the results for reuse. Each call first resolves the
 * base font to a per-size entry holding the emoji font, its metrics and the known advances. Plain
 * and tinted images share one byte-bounded cache, and a tinted image is built from the plain one.
 */
#include "conversation/EmojiGlyphCache.h"

#include "core/EmojiFont.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

EmojiGlyphCache &EmojiGlyphCache::instance() {
  thread_local EmojiGlyphCache cache;
  return cache;
}

EmojiGlyphCache::SizeEntry &EmojiGlyphCache::entryFor(const QFont &base) {
  // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize() returns
  // -1.
  const int pixelSize = QFontInfo(base).pixelSize();
  auto found = sizes_.find(pixelSize);
  if (found != sizes_.end())
    return *found;
  SizeEntry entry;
  entry.colour = base;
  entry.colour.setFamilies({QString::fromLatin1(colourEmojiFamily)});
  // Without merging, Qt cannot take glyphs from another font for part of a sequence.
  entry.colour.setStyleStrategy(QFont::StyleStrategy(base.styleStrategy() | QFont::NoFontMerging));
  entry.colour.setPixelSize(pixelSize);
  entry.colour.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  const QFontMetricsF metrics(entry.colour);
  entry.ascent = metrics.ascent();
  entry.height = metrics.height();
  // The reference points into the hash, so inserting another size may invalidate it.
  return *sizes_.insert(pixelSize, entry);
}

qreal EmojiGlyphCache::advance(const QString &sequence, const QFont &base) {
  SizeEntry &entry = entryFor(base);
  auto found = entry.advances.constFind(sequence);
  if (found != entry.advances.constEnd())
    return *found;
  // Laid out as text shows it: the sequence whole, in the colour emoji font alone.
  QTextLayout layout(sequence, entry.colour);
  const qreal width = oneLineWidth(layout);
  ++decodings_;
  entry.advances.insert(sequence, width);
  return width;
}

qreal EmojiGlyphCache::oneLineWidth(QTextLayout &layout) {
  layout.beginLayout();
  QTextLine line = layout.createLine();
  qreal width = 0;
  if (line.isValid()) {
    // Wide enough that the line does not wrap.
    line.setLineWidth(1e6);
    width = line.naturalTextWidth();
  }
  layout.endLayout();
  return width;
}

qreal EmojiGlyphCache::ascent(const QFont &base) {
  return entryFor(base).ascent;
}

QImage EmojiGlyphCache::image(const QString &sequence, const QFont &base, qreal devicePixelRatio) {
  SizeEntry &entry = entryFor(base);
  const QString key = sequence + u'\n' + QString::number(entry.colour.pixelSize()) + u'@' +
                      QString::number(devicePixelRatio);
  if (const QImage *cached = images_.object(key))
    return *cached;
  // Looks up the same size again, which inserts nothing, so entry stays valid.
  const qreal width = advance(sequence, base);
  // Rounded up so no edge is cut: a width of 27.5 at ratio 1.5 is 41.25, giving 42 pixels. The
  // minimum of 1 avoids a null image.
  const QSize pixels(std::max(1, int(std::ceil(width * devicePixelRatio))),
                     std::max(1, int(std::ceil(entry.height * devicePixelRatio))));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setFont(entry.colour);
    painter.drawText(QPointF(0, entry.ascent), sequence);
  }
  ++decodings_;
  // QCache deletes an object at once if it costs more than the whole limit, so the local image is
  // returned, not the cached pointer.
  images_.insert(key, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), INT_MAX)));
  return image;
}

QImage EmojiGlyphCache::tinted(const QString &sequence, const QFont &base, qreal devicePixelRatio,
                               const QColor &tint) {
  // The colour suffix keeps tinted keys apart from plain ones.
  const QString key = sequence + u'\n' + QString::number(entryFor(base).colour.pixelSize()) + u'@' +
                      QString::number(devicePixelRatio) + u'#' + QString::number(tint.rgba(), 16);
  if (const QImage *cached = images_.object(key))
    return *cached;
  QImage image = this->image(sequence, base, devicePixelRatio);
  image.detach();
  {
    QPainter painter(&image);
    // SourceAtop keeps the emoji's own alpha, so transparent surroundings stay untinted.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    QColor over = tint;
    over.setAlphaF(selectionTintAlpha);
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), over);
  }
  images_.insert(key, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), INT_MAX)));
  return image;
}
