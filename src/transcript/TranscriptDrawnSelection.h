#pragma once

#include <QString>

// The text of the page's selection as the reader sees it: what is drawn for the reader, never
// text a style hides in it (of no size, transparent, outside the page, hidden, or under an
// element that is). A script to run in the app's own world of the page (whose functions the
// page's scripts cannot replace), answering the text, in document order, a line break between
// blocks.
namespace TranscriptDrawnSelection {

QString script();

// Whether drawn (the script's answer) is what is drawn of selected (the selection's whole text):
// its characters, white space aside, in order among selected's.
bool isDrawnPartOf(const QString &drawn, const QString &selected);

} // namespace TranscriptDrawnSelection
