#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// Writes emoticon pack folders for tests: real images (any format Qt can write, chosen by the
// file's suffix) and "Emoticons.plist" files, well-formed or not.
namespace emoticonfixture {

// One "Emoticons" entry: its key and its "Equivalents".
using Entry = std::pair<QString, QStringList>;

// Creates folder (and parents); returns it.
QString makeFolder(const QString &folder);
// A small image (1×1 for GIF, else 4×4); format names the writer ("png", "tiff", "webp", …), else
// the suffix decides.
void writeImage(const QString &path, const char *format = nullptr);
void writeFile(const QString &path, const QByteArray &bytes);
// An XML property list {"Emoticons": {key: {"Equivalents": [aliases]}}}, entries in the given
// order; extra is inserted verbatim into the "Emoticons" dictionary.
QByteArray propertyList(const QList<Entry> &entries, const QByteArray &extra = {});
// A folder with one image per entry (named by the entry's key) and its property list.
QString writePack(const QString &folder, const QList<Entry> &entries);

} // namespace emoticonfixture
