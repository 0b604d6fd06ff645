#pragma once

#include "irc/IRCMember.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The status symbols a server puts before nicknames in its names replies, each standing for a
// channel mode and so for a member's role. Servers announce their own set in the PREFIX token
// of reply 005 ("(qaohv)~&@%+", "(qaohv)*!@%+", ...); before that, or when a server announces
// none, the common set "~&@%+" holds.
class IRCMemberPrefixes {
public:
  // The common set: "~" owner, "&" administrator, "@" and "%" operator, "+" voiced.
  IRCMemberPrefixes();

  // The set a PREFIX value "(modes)symbols" announces; an empty value announces no symbols at
  // all. None when the value is malformed (no parentheses, or unequal counts).
  static std::optional<IRCMemberPrefixes> fromAnnouncement(QStringView value);

  // The mode letter's role: q owner, a administrator, o and h operator, v voiced. Other letters
  // (server operators, bots, ...) carry no role of their own.
  static IRCMember::Role roleOfMode(QChar mode);

  bool isSymbol(QChar character) const { return symbols_.contains(character); }
  // A names-reply entry such as "!@alice": every announced symbol of the leading run is taken
  // off, and the run's strongest role decides. No member when nothing is left of the nickname.
  std::optional<IRCMember> member(QStringView entry) const;

  bool operator==(const IRCMemberPrefixes &) const = default;

private:
  IRCMemberPrefixes(QString symbols, QList<IRCMember::Role> roles)
      : symbols_(std::move(symbols)), roles_(std::move(roles)) {}

  QString symbols_;
  QList<IRCMember::Role> roles_; // roles_[i] belongs to symbols_[i]
};
