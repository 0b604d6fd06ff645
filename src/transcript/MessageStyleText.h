#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The text files of an installed message style (templates, header, footer, style sheets) come
// from many editors over many years and carry no declared encoding, so each is decoded by trying
// the encodings such files were written in, strictest first.
namespace MessageStyleText {

// The file's text decoded as UTF-8, else Windows-1252, else Mac OS Roman, else ISO Latin-1: the
// first encoding that decodes every byte wins. None when the file is missing or unreadable, or
// when no encoding decodes it.
std::optional<QString> read(const QString &path);

// read() for a file of a style's folder: none also when the file, its symbolic links followed,
// lies outside folder, since a downloaded style may carry a link to any file of the user's.
std::optional<QString> readInside(const QString &path, const QString &folder);

// Whether the file at path exists and, its symbolic links followed, lies inside folder.
bool isInside(const QString &path, const QString &folder);

// The same decoding for bytes already read.
std::optional<QString> decode(const QByteArray &bytes);

} // namespace MessageStyleText
