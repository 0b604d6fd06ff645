#pragma once

#include <QString>

// The mark the view writes after everything else of every page it loads: a document whose parse
// reached it is whole. A navigation of the page's own during its parse (refused), or the page's
// own stop, ends the parse short, and a document cut before its message container shows no
// messages at all. The mark carries a value chosen for each load, which the page cannot know
// before its parse has reached the mark (the page's file is not served to the page itself), and
// counts only as the document's last element.
namespace TranscriptDocumentEnd {

// A value for one load: unguessable.
QString newToken();

// html with the mark of token after everything else.
QString marked(const QString &html, const QString &token);

// For the application's world at document creation: notes which mark is the document's last
// element as the parse ends, before any listener of the page's own can change it.
const char *watchScript();

// For the application's world once the load ended: throws unless the document was whole, its
// last element the mark of token.
QString wholeCheck(const QString &token);

} // namespace TranscriptDocumentEnd
