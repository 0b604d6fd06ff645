#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// A chat's picture in a format the web engine does not show (TIFF, HEIC), made one it shows.
// Run off the main thread: the page asks for the picture by its address, and what serves it
// converts it there.
namespace ChatPictureConversion {

// How many first bytes tell whether a file needs converting.
inline constexpr qsizetype headBytes = 12;

// Whether a picture whose file begins with head is one the engine does not show.
bool needed(QByteArrayView head);

// The picture at path as PNG; none when no image plugin reads it.
std::optional<QByteArray> png(const QString &path);

} // namespace ChatPictureConversion
