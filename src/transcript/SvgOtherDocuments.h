#pragma once

#include "transcript/LocalMediaAllowList.h"
#include "transcript/SvgDocumentWeight.h"

#include <QByteArray>
#include <QUrl>
#include <atomic>
#include <memory>
#include <optional>

// What a <use> of another document repeats, as the engine loads that document for a page: a file
// the page may load, or a data URL, weighed in turn, its own references to others followed a few
// documents deep. Every other URL reaches nothing: the page's requests go nowhere else.
//
// One weighing reads each document once at each depth, whatever the number of <use> elements
// that name it (chains of documents that each use the next many times over stay linear), and
// stops, refusing, once it is cancelled.
namespace SvgOtherDocuments {

// Set when nobody waits for the weighing any more.
using Cancelled = std::shared_ptr<const std::atomic_bool>;

// The elements the engine builds for the element url's fragment names (for the whole document
// when it names none), or none when that document cannot be weighed.
std::optional<qint64> elements(const QUrl &url, const LocalMediaAllowList &allowList,
                               int depth = SvgDocumentWeight::otherDocumentDepth);

// How the weighing of a document at url, loaded by a page given allowList, reaches others.
SvgDocumentWeight::Context context(const QUrl &url, const LocalMediaAllowList &allowList,
                                   int depth = SvgDocumentWeight::otherDocumentDepth,
                                   Cancelled cancelled = {});

// The SVG elements of the XML document bytes, or of its element id when there is one.
std::optional<qint64> xmlElements(QByteArray bytes, const std::optional<QString> &id,
                                  const SvgDocumentWeight::Context &context);

} // namespace SvgOtherDocuments
