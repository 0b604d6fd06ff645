#pragma once

#include "core/ChatModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The chats one session publishes, in the order the window lists them: latest activity first,
// chats of the same activity time by id. The list is kept in that order as chats change, so a
// change never sorts or rebuilds the whole list: a few changed chats are moved to their places
// past the chats between, and a larger batch (a burst of new conversations) is merged into the
// list in one pass.
class IRCChatList {
public:
  const QList<Chat> &chats() const { return chats_; }
  bool isEmpty() const { return chats_.isEmpty(); }
  // Whether `a` is listed before `b`.
  static bool before(const Chat &a, const Chat &b);

  // Puts every changed chat (each id once) in its place, replacing the chat listed under its
  // id, and takes out the chats under the removed ids; ids not listed are ignored.
  void update(QList<Chat> changed, const QStringList &removed);
  void clear();

private:
  // The most changed chats that are moved one by one; past it one merge pass is cheaper.
  static constexpr qsizetype largestMoveBatch = 8;

  struct Place {
    double activity;
    QString id;
  };
  static bool placedBefore(const Place &a, const Place &b);
  // The index of the chat placed at `place`, which is listed.
  qsizetype indexOf(const Place &place) const;
  // Replaces the chat at `index` and moves it past its neighbours to its place.
  void move(qsizetype index, Chat chat);
  void merge(QList<Chat> changed, QList<Place> dropped);

  QList<Chat> chats_;
  QHash<QString, double> placed_; // the activity time of every listed chat, by id
};
