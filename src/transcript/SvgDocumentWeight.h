#pragma once

#include <QHash>
#include <QIODevice>
#include <QStringView>
#include <QUrl>
#include <QtGlobal>
#include <functional>
#include <optional>

// What SVG makes the web engine build: a few kilobytes can nest <use> elements so that each
// repeats the one before many times over, and the engine then lays out and draws billions of
// shapes. SVG is weighed wherever it enters a page: a style's SVG files, whatever loads them, and
// the SVG written inline in a style's templates and pages.
//
// References are read as the engine reads them: an id names the first element in document order
// that has it; a <use> takes its "href" before its "xlink:href"; a reference to the document's
// own URL is one inside it; a reference to another document repeats what that document builds
// for the element it names. A reference the weighing cannot read for certain (an attribute with
// a character reference it does not resolve) refuses the document.
namespace SvgDocumentWeight {

// The engine spends some 3.5 KB and 70 us on each SVG element it builds. One document (an SVG
// file, or the SVG inline in a page of the style) is held to documentElementCap, some 35 MB; a
// template, which the page repeats for every message, to templateElementCap. A real drawing or
// icon set has a few hundred to a few thousand, an icon inline in a template a few dozen.
constexpr qint64 documentElementCap = 10'000;
constexpr qint64 templateElementCap = 1'000;
// How many documents deep a <use> of another document is followed.
constexpr int otherDocumentDepth = 3;

// What one XML document builds: the whole, and each id's element (the first that carries it);
// and how many elements it holds as written.
struct Expanded {
  qint64 document = 0;
  QHash<QString, qint64> ids;
  qint64 written = 0;
};

// The elements the engine builds for what a <use> names in another document (url, fragment
// included), or none when that cannot be weighed: the document using it is then refused.
using OtherDocuments = std::function<std::optional<qint64>(const QUrl &url)>;

// Where a document is and how it reaches others. Without otherDocuments, a reference to another
// document counts as one element: an SVG picture loads nothing else.
struct Context {
  QUrl url;
  OtherDocuments otherDocuments;
};

// The number of elements the XML document holds once every <use> in it stands for what it
// repeats, or none when it is no well-formed XML (an entity that expands past the reader's bound
// included), a <use> leads back to itself, a reference cannot be weighed, or the count passes
// limit.
std::optional<qint64> expandedElements(QIODevice &device, qint64 limit,
                                       const Context &context = {});

// The same, with what each id's element builds: one reading answers every <use> of the document.
std::optional<Expanded> expanded(QIODevice &device, qint64 limit, const Context &context = {});

// The same for the element of the XML document whose id is id: what a <use> of it in another
// document repeats (0 when no element has that id: the engine then repeats nothing).
std::optional<qint64> expandedElement(QIODevice &device, const QString &id, qint64 limit,
                                      const Context &context = {});

// The number of SVG elements HTML markup (a template, a page, a frame's document) makes the
// engine build, each <use> standing for what it repeats, read as the engine's HTML parser nests
// them; none when a <use> leads back to itself, a reference cannot be weighed or the count
// passes limit. Elements outside an <svg> count for nothing.
std::optional<qint64> weighMarkup(QStringView markup, qint64 limit, const Context &context = {});

} // namespace SvgDocumentWeight
