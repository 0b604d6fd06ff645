#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The files of a message-style bundle, which is downloaded from anywhere: every file of a style is
// found and read here. A file is read only when it is a regular file that, its symbolic links
// followed, lies inside the folder it belongs to, and only up to a cap that a real style never
// reaches but that keeps a page small. Names are matched ignoring case when the exact one is
// missing, since many styles were written on file systems that ignore case.
namespace MessageStyleFiles {

// "Template.html", "Header.html", "Footer.html" and every style sheet.
inline constexpr qint64 pageFileCap = 1024 * 1024;
// "Content.html", "NextContent.html" and the like, expanded again for every message.
inline constexpr qint64 messageTemplateCap = 64 * 1024;
// "Contents/Info.plist".
inline constexpr qint64 infoPlistCap = 256 * 1024;
// A folder is searched for a name in another case only this far; past it the name counts as
// missing, so that a huge folder is never listed over and over.
inline constexpr int maxScannedEntries = 4096;

// The path of the item that relativePath ("Incoming/Content.html"; empty components are
// skipped) names inside folder: component by component, the exact name when it exists (a broken
// link included), else the one entry whose name matches ignoring case, the first in code-point
// order when several do. None when a component is missing or is "..", or the path holds a NUL.
std::optional<QString> find(const QString &folder, const QString &relativePath);

// Whether the item at path exists and, its symbolic links followed, lies inside folder.
bool isInside(const QString &path, const QString &folder);

// The bytes of the file at path, which find() gave for folder. None when it is missing, and also,
// with a warning that names the file and the reason, when it lies outside folder, is no regular
// file, is larger than cap or cannot be read.
std::optional<QByteArray> read(const QString &path, const QString &folder, qint64 cap);

// Logs that the file at path is not used and why, as every refusal of a style's file is logged.
void warnNotUsed(const QString &path, const QString &reason);

// Whether every symbolic link in the folder's tree is relative and, as written and as resolved,
// stays inside the folder: a copy of such a folder reads the same wherever it goes. False also
// for a dangling link, a loop of links, and a tree that cannot be listed. Links to folders are
// not followed on the way.
bool linksStayInside(const QString &folder);

} // namespace MessageStyleFiles
