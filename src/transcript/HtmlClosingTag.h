#pragma once

#include <QLatin1String>
#include <QString>
#include <optional>

// Finds where a browser's HTML parser really meets an end tag such as "</head>" in a message
// style's document. A plain text search also stops at "</body>" written inside a script's string,
// a comment or an attribute value, and whatever is inserted there breaks the script and shows its
// text on the page. This walks the markup the way the parser's tokenizer does: comments,
// declarations and processing instructions are skipped, quoted attribute values are skipped, and
// the text of raw-text elements (script, style, textarea, title and the like) ends only at their
// own end tag.
namespace HtmlClosingTag {

// The offset of the "<" of the first end tag with that name (ASCII letters, matched without regard
// to case), or none when the document has no such tag outside comments, attribute values and
// raw text.
std::optional<qsizetype> find(const QString &document, QLatin1String name);

// The document with block put right before that end tag; when there is none, in front of the whole
// document (atStartWhenMissing) or at its end.
QString inserting(const QString &document, const QString &block, QLatin1String name,
                  bool atStartWhenMissing);

} // namespace HtmlClosingTag
