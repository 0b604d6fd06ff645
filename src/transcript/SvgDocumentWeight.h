#pragma once

#include <QIODevice>
#include <QtGlobal>
#include <optional>

// What an SVG document makes the web engine build: a few kilobytes can nest <use> elements so
// that each repeats the one before many times over, and the engine then lays out and draws
// billions of shapes. An SVG picture of a style is weighed before the page may load it.
namespace SvgDocumentWeight {

// The number of elements the document holds once every <use> in it stands for the element it
// refers to inside the document, or none when it is no well-formed XML (an entity that expands
// past the reader's bound included), a <use> leads back to itself, or the count passes limit.
// References to other documents count as one element: a picture loads nothing else.
std::optional<qint64> expandedElements(QIODevice &device, qint64 limit);

} // namespace SvgDocumentWeight
