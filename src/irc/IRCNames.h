#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// The name rules every part of the IRC client shares. Conversation keys, chat ids, room and
// member identities and every outgoing command depend on them, so they must answer alike
// everywhere: always go through these instead of comparing or splitting names by hand.
namespace IRCNames {

// A channel name begins with one of these characters.
inline constexpr auto channelPrefixes = "#&+!";

// The rule by which a server takes two names for the same name, as it announces it in the
// CASEMAPPING token of reply 005.
enum class CaseMapping {
  rfc1459,       // letters, and "[]\\^" as the upper case of "{}|~"
  strictRfc1459, // letters, and "[]\\" as the upper case of "{}|"
  ascii,         // the letters A to Z only
};

// The rule a CASEMAPPING value names; none for a rule this client does not know.
std::optional<CaseMapping> caseMapping(QStringView announced);
// The value that names the rule ("rfc1459", "strict-rfc1459", "ascii").
const char *caseMappingName(CaseMapping mapping);

// The form under which two channel names or nicknames are the same name. By RFC 1459, the
// rule assumed when a server announces none and the form histories are stored under: the full
// Unicode lower-case mapping, then "[", "]", "\" and "^" become "{", "}", "|" and "~". By
// strict RFC 1459 and by ASCII only A to Z fold, and the brackets and the backslash by the
// first of them. Nothing is trimmed or normalised.
QString folded(const QString &name, CaseMapping mapping = CaseMapping::rfc1459);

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
