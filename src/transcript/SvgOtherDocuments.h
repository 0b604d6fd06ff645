#pragma once

#include "transcript/LocalMediaAllowList.h"
#include "transcript/MessageStyleFiles.h"
#include "transcript/SvgDocumentWeight.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <memory>
#include <optional>

// What a <use> of another document repeats, as the engine loads that document for a page: a file
// the page may load, or a data URL, weighed in turn, its own references to others followed a few
// documents deep. Every other URL reaches nothing: the page's requests go nowhere else.
//
// One weighing reads each document once at each depth, whatever the number of <use> elements
// that name it and whatever query their URLs carry (a file is served the same under any query),
// so chains of documents that each use the next many times over stay linear. Its work on other
// documents together is held to workBudget: it stops, refusing, once that is spent or once it is
// cancelled.
namespace SvgOtherDocuments {

// What one weighing may do with other documents together, in bytes read: each document counts
// its bytes and at least documentWork (a file looked up, opened and parsed), each element it
// holds elementWork, and each <use> of another document referenceWork (its URL resolved and
// looked up), so that neither many small files, a few large ones nor documents dense with uses
// keep it long (some 20 ms of work on a 2020s desktop). Twice what one document may hold, so that
// a style's icon file at its cap is weighed whole.
inline constexpr qint64 documentCap = MessageStyleFiles::pageFileCap;
inline constexpr qint64 workBudget = 2 * documentCap;
inline constexpr qint64 documentWork = 4 * 1024;
inline constexpr qint64 elementWork = 128;
inline constexpr qint64 referenceWork = 256;

// Set when nobody waits for the weighing any more.
using Cancelled = std::shared_ptr<const std::atomic_bool>;

// What one weighing did: the files it looked at (read, refused or missing), and whether it
// stopped because its budget was spent.
struct Reads {
  QStringList files;
  bool overBudget = false;
};

// The elements the engine builds for the element url's fragment names (for the whole document
// when it names none), or none when that document cannot be weighed.
std::optional<qint64> elements(const QUrl &url, const LocalMediaAllowList &allowList,
                               int depth = SvgDocumentWeight::otherDocumentDepth);

// How the weighing of a document at url, loaded by a page given allowList, reaches others; what
// it did goes to reads when one is given.
SvgDocumentWeight::Context context(const QUrl &url, const LocalMediaAllowList &allowList,
                                   int depth = SvgDocumentWeight::otherDocumentDepth,
                                   Cancelled cancelled = {}, std::shared_ptr<Reads> reads = {});

// The SVG elements of the XML document bytes, or of its element id when there is one.
std::optional<qint64> xmlElements(QByteArray bytes, const std::optional<QString> &id,
                                  const SvgDocumentWeight::Context &context);

} // namespace SvgOtherDocuments
