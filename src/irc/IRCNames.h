#pragma once

#include <QString>
#include <QStringList>

// The name rules every part of the IRC client shares. Conversation keys, chat ids, room and
// member identities and every outgoing command depend on them, so they must answer alike
// everywhere: always go through these instead of comparing or splitting names by hand.
namespace IRCNames {

// A channel name begins with one of these characters.
inline constexpr auto channelPrefixes = "#&+!";

// The form under which two channel names or nicknames are the same name: the full Unicode
// lower-case mapping, then "[", "]", "\" and "^" become "{", "}", "|" and "~" (the RFC 1459
// case mapping). Nothing is trimmed or normalised.
QString folded(const QString &name);

// Whether the text is a usable channel name: 2 or more characters, at most 200 UTF-8 bytes, a
// prefix character first, and no blank, control character, "," or ":".
bool validChannel(const QString &name);

// The channel names written in an account's channel field, split at blanks and commas, in
// order, each given "#" when it has no prefix, without duplicates under folding. Validity is
// not checked: callers that need valid names use validChannel().
QStringList channels(const QString &field);

// Whether the text can travel inside one IRC line (no NUL, CR or LF).
bool safe(const QString &text);

} // namespace IRCNames
