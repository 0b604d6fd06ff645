#pragma once

#include <QString>

// The text of the page's selection as the reader sees it: what is drawn for the reader, never
// text a style hides in it (of no size, transparent, outside the page, hidden, or under an
// element that is). A script to run in the app's own world of the page (whose functions the
// page's scripts cannot replace), answering the text, in document order, a line break between
// blocks.
namespace TranscriptDrawnSelection {

QString script();
// The same, where the selection holds the whole of the document's drawn text (as the select-all
// key or action leaves it); null where it does not.
QString wholeDocumentScript();

} // namespace TranscriptDrawnSelection
