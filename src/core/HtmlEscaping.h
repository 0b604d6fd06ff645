#pragma once

#include <QString>

// Escaping for every writer of transcript pages: each value is escaped for the context it goes
// into, message ids included, since a stored history can hold any text.
namespace HtmlEscaping {

// Text in HTML content or in an attribute value (quoted with either quote): "&", "<", ">", the
// double quote and the apostrophe become entities, the ampersand first.
QString html(const QString &text);

// A JavaScript string literal, quotes included, that is safe inside a <script> element and an
// inline event attribute once HTML-escaped: JSON's escapes plus "<", ">", "&", the apostrophe
// and the line and paragraph separators as \u escapes.
QString scriptString(const QString &text);

} // namespace HtmlEscaping
