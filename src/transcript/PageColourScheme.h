#pragma once

#include <QString>

// The colour scheme a transcript page asks of the web engine for what the engine draws itself
// (the scroll bars, form controls, and text and ground a page leaves at their defaults): the
// window's look, so that the page's scroll bar is not a light strip in the dark look. The rule
// weighs nothing against a page's own: a style that names its scheme keeps it.
namespace PageColourScheme {

// The rule for the page's style sheet.
QString rule(bool dark);
// The rule as a style element of its own, for a document that is not ours; the text it
// leaves at the default stays black, as in the light scheme.
QString styleElement(bool dark);

} // namespace PageColourScheme
