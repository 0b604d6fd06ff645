#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>

// Pictures written byte by byte as each format lays out its header: small files that claim any
// size, as a hostile style ships them.
namespace picturefixture {

// A GIF with its logical screen and a frame at each of frames, each of one colour.
QByteArray gif(int screenWidth, int screenHeight, const QList<QRect> &frames);
// A PNG's signature and header chunk.
QByteArray png(quint32 width, quint32 height);
// A JPEG whose start-of-frame segment (progressive) follows an application segment.
QByteArray jpeg(quint16 width, quint16 height);
// WebP of each kind of first chunk: "VP8 ", "VP8L" and "VP8X".
QByteArray webpLossy(int width, int height);
QByteArray webpLossless(int width, int height);
QByteArray webpExtended(int width, int height);
// A bitmap with rows running downwards (a negative height).
QByteArray bmp(qint32 width, qint32 height);
// An icon whose one entry says 16×16 and holds a PNG of width×height.
QByteArray iconWithPng(quint32 width, quint32 height);
// An AVIF whose image has that spatial extent; without one when width is 0.
QByteArray avif(quint32 width, quint32 height);
// An MP4 video's first box.
QByteArray mp4();

} // namespace picturefixture
