#pragma once

#include <QString>

// The mark the view writes after everything else of every page it loads: a document whose parse
// reached it is whole. A navigation of the page's own during its parse (refused) stops the parse
// short, and a document cut before its message container shows no messages at all.
namespace TranscriptDocumentEnd {

// html with the mark after everything else.
QString marked(const QString &html);

// For the application's world at document creation: notes whether the mark is there as the parse
// ends, before any listener of the page's own can take it away.
const char *watchScript();

// For the application's world once the load ended: throws unless the document was whole.
const char *wholeCheck();

} // namespace TranscriptDocumentEnd
