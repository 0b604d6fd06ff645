/*
 * Paints a colour gradient with noise from a fixed seed, the same pixels on every run, and encodes
 * it as JPEG at falling quality until it fits the byte limit.
 */
#include "support/transcript/CameraPhoto.h"

#include <QBuffer>
#include <QImage>

QByteArray cameraPhotoJpeg() {
  QImage picture(cameraPhotoWidth, cameraPhotoHeight, QImage::Format_RGB32);
  quint32 state = 11;
  for (int y = 0; y < picture.height(); ++y) {
    auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      // The top six bits give 0 to 63; qRgb keeps eight bits, so 250 + 63 wraps to 57.
      const int noise = int(state >> 26);
      line[x] = qRgb((x * 255) / cameraPhotoWidth + noise, (y * 255) / cameraPhotoHeight + noise,
                     ((x + y) & 0x7f) + noise);
    }
  }
  QByteArray bytes;
  // When even quality 5 is too large, that last attempt is returned.
  for (int quality = 95; quality > 0; quality -= 5) {
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", quality);
    if (bytes.size() <= cameraPhotoMostBytes)
      break;
  }
  return bytes;
}
