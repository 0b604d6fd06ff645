#pragma once

#include "irc/IRCMemberPrefixes.h"
#include "irc/IRCRoom.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What one IRC account knows about its channels: those the server says it is in, their rooms
// with members and their topics (all of which last as long as a connection), and those the
// user deleted and those the server forwarded (which outlive it). Every name is compared in
// its folded form. Each operation says whether it changed anything, so the session publishes
// only what moved.
//
// Members are found through a map from folded nickname per room, and a names line is merged
// into the sorted member list once, so a listing of thousands costs no more than reading it.
class IRCChannelState {
public:
  // Folded names of the channels the server says the session is in.
  const QSet<QString> &joined() const { return joined_; }
  // Folded names of the channels the user deleted: never rejoined, their traffic dropped.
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
  // Members of the channel's room; 0 without a room.
  qsizetype memberCount(const QString &folded) const;

  // A new connection's start: the stored deleted and forwarded channels.
  void restore(QSet<QString> suppressed, QHash<QString, QStringList> redirects);
  // The connection ended: joins, rooms, listings and topics go; deletions and forwards stay.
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
  static void insertSorted(QList<IRCMember> &members, const IRCMember &member);

  QSet<QString> joined_;
  QSet<QString> suppressed_;
  QHash<QString, QStringList> redirects_;
  QSet<QString> namesInProgress_;
  QHash<QString, QString> topics_;
  QList<IRCRoom> rooms_;
  // Per folded room name: folded nickname to the member as the room lists it.
  QHash<QString, QHash<QString, IRCMember>> members_;
};
