#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

// What the web engine allocates to draw a picture. The engine decides a picture's format by its
// first bytes, whatever the file is called or the type it is served as, and draws it on a canvas
// of the size the format's own header gives: for a GIF the union of its logical screen and every
// frame, for an icon each of its entries. A file of a few bytes can so claim gigabytes. The
// picture is read here as the engine reads it, without decoding it and within the bytes given.
class PictureDrawnSize {
public:
  enum class Format { none, png, gif, jpeg, webp, bmp, icon, isoMedia };

  struct Reading {
    Format format = Format::none;
    // The pixels of the largest canvas the engine draws it on; none when the format's header
    // cannot be read.
    std::optional<qint64> pixels;
  };

  // The format the engine takes the bytes for (none: no picture it decodes) and the pixels it
  // draws them on.
  static Reading read(QByteArrayView bytes);
  static Format format(QByteArrayView bytes);
};
