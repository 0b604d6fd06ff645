#pragma once

#include <QString>
#include <QtGlobal>

// Text the Jabber client puts on the wire or cuts for the user. XML 1.0 cannot carry some
// characters at all (most C0 controls, U+FFFE, U+FFFF, a UTF-16 surrogate without its partner),
// so a stanza holding one would break the stream; whoever builds stanzas from typed text checks
// or strips them here. Lengths are counted in user-perceived characters (grapheme clusters), so
// that a cut never splits an emoji or a letter from its accent.
namespace JabberText {

bool containsForbiddenXmlCharacters(const QString &text);
QString withoutForbiddenXmlCharacters(const QString &text);

qsizetype characterCount(const QString &text);
// The first `count` characters of the text (all of it when it is shorter).
QString firstCharacters(const QString &text, qsizetype count);

} // namespace JabberText
