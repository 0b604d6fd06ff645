#pragma once

// The caps the readers pass come with it.
#include "transcript/MessageStyleFiles.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The text files of an installed message style (templates, header, footer, style sheets) come
// from many editors over many years and carry no declared encoding, so each is decoded by trying
// the encodings such files were written in, strictest first.
namespace MessageStyleText {

// The text of the file relativePath names in a style's folder, found and read as
// MessageStyleFiles does (inside the folder, names in any case, at most cap bytes) and decoded.
// None when the file is missing or refused, or when, a template, the SVG written in it would make
// the engine build more than SvgDocumentWeight::templateElementCap elements or weighing it would
// read more of other documents than SvgOtherDocuments::workBudget. What a file read to is kept
// while it and every file its weighing looked at are unchanged (SettledFilesCache), so a style's
// templates are read and weighed once, not at every page written. Any thread.
std::optional<QString> read(const QString &folder, const QString &relativePath, qint64 cap);

// The bytes decoded as UTF-8, else Windows-1252, else Mac OS Roman, else ISO Latin-1: the first
// encoding that decodes every byte wins.
std::optional<QString> decode(const QByteArray &bytes);

} // namespace MessageStyleText
