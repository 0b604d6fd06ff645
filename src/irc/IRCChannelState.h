#pragma once

#include "irc/IRCMemberPrefixes.h"
#include "irc/IRCNameSuffixes.h"
#include "irc/IRCNames.h"
#include "irc/IRCRoom.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// What one IRC account knows about its channels: those the server says it is in, their rooms
// with members and their topics (all of which last as long as a connection), and those the
// user deleted and those the server forwarded (which outlive it). Every name is compared in
// its folded form, by the rule the server announced (RFC 1459 until it does). Each operation
// says whether it changed anything, so the session publishes only what moved.
//
// Members are found through a map from folded nickname per room, and a names line is merged
// into the sorted member list once, so a listing of thousands costs no more than reading it.
class IRCChannelState {
public:
  // The server's rule for names; it lasts until reset(). Servers announce it before the
  // session joins anything, so what is held already is not folded again.
  IRCNames::CaseMapping caseMapping() const { return caseMapping_; }
  void setCaseMapping(IRCNames::CaseMapping mapping) { caseMapping_ = mapping; }
  // The name folded by the server's rule.
  QString folded(const QString &name) const { return IRCNames::folded(name, caseMapping_); }

  // Folded names of the channels the server says the session is in.
  const QSet<QString> &joined() const { return joined_; }
  // Folded names of the channels the user deleted: never rejoined, their traffic dropped. The
  // names stored before a connection are in the RFC 1459 form, and count under it too.
  const QSet<QString> &suppressed() const { return suppressed_; }
  // Folded forwarded-to channel to the channel names forwarded there, as the server wrote them.
  const QHash<QString, QStringList> &redirects() const { return redirects_; }
  // Folded channel name to topic.
  const QHash<QString, QString> &topics() const { return topics_; }
  // Sorted by name (see IRCRoom::sort), members in member order.
  const QList<IRCRoom> &rooms() const { return rooms_; }

  bool isIn(const QString &channel) const;
  // In the channel itself, or in a channel the server forwarded it to.
  bool countsAsJoined(const QString &channel) const;
  bool isSuppressed(const QString &channel) const;
  std::optional<qsizetype> roomIndex(const QString &channel) const;
  // The joined channel a message's target names: the target itself, or what follows some of
  // its leading status prefixes ("@#channel" reaches the channel's operators), the longest such
  // name first. The name as the target spells it; none when no joined channel fits. The cost
  // is the target's length, whatever the prefixes and the channels.
  std::optional<QString> statusTarget(const QString &target, QStringView statusPrefixes) const;
  // Members of the channel's room; 0 without a room.
  qsizetype memberCount(const QString &foldedName) const;

  // A new connection's start: the stored deleted and forwarded channels.
  void restore(QSet<QString> suppressed, QHash<QString, QStringList> redirects);
  // The connection ended: joins, rooms, listings, topics and the server's rule for names go;
  // deletions and forwards stay.
  bool reset();

  bool join(const QString &channel);
  // Out of the channel: it is no longer joined and its room goes (its topic stays).
  bool leave(const QString &channel);
  bool suppress(const QString &channel);
  bool unsuppress(const QString &channel);
  // `requested` was forwarded into `target`: listed once, by its exact spelling.
  bool addRedirect(const QString &requested, const QString &target);

  // A names line (353): the first of a listing empties the room. Each entry ("@nick") is
  // added or replaces the member of its folded nickname.
  bool addNames(const QString &channel, const QStringList &entries,
                const IRCMemberPrefixes &prefixes);
  // The listing's end (366).
  bool endNames(const QString &channel);
  bool addMember(const QString &channel, const QString &entry, const IRCMemberPrefixes &prefixes);
  bool removeMember(const QString &channel, const QString &nickname);
  // From every room (a QUIT).
  bool removeEverywhere(const QString &nickname);
  // The member keeps its role under its new nickname, in every room (a NICK).
  bool rename(const QString &nickname, const QString &renamed);

  // Only for a joined channel.
  bool setTopic(const QString &channel, const QString &topic);
  bool clearTopic(const QString &channel);

private:
  // Adds the members to the room, creating it first; replaces those already present.
  bool merge(const QString &channel, QList<IRCMember> incoming);
  qsizetype createRoom(const QString &channel);
  // The member's position in a sorted list, found by its value.
  static qsizetype position(const QList<IRCMember> &members, const IRCMember &member);
  // Takes the members leaving out of the sorted list, keeping the order of the others.
  static void removeListed(QList<IRCMember> &list, const QList<IRCMember> &leaving);
  static void insertSorted(QList<IRCMember> &members, const IRCMember &member);

  IRCNames::CaseMapping caseMapping_ = IRCNames::CaseMapping::rfc1459;
  QSet<QString> joined_;
  IRCNameSuffixes joinedEndings_; // joined_, for statusTarget()
  QSet<QString> suppressed_;
  QHash<QString, QStringList> redirects_;
  QSet<QString> namesInProgress_;
  QHash<QString, QString> topics_;
  QList<IRCRoom> rooms_;
  // Per folded room name: folded nickname to the member as the room lists it.
  QHash<QString, QHash<QString, IRCMember>> members_;
};
