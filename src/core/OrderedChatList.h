#pragma once

#include "core/ChatModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A session's published chats in their order: the latest activity first, and among chats with
// the same activity, by the key the session lists each chat under (its conversation's key, or
// its chat id). A changed chat is put where it belongs without sorting the others, so a change
// costs how far its chat moves, not how many chats there are; a change to many chats at once, or
// changes that would move chats further in all than the list is long, are merged into the list
// in one pass.
class OrderedChatList {
public:
  // One chat as built now under its key, or none when it is gone.
  struct Change {
    QString key;
    const Chat *chat = nullptr; // read during apply() only
  };
  // A list of n chats takes changes to more than n / mergeDivisor chats in one pass.
  static constexpr qsizetype mergeDivisor = 8;

  const QList<Chat> &chats() const { return chats_; }
  bool isEmpty() const { return chats_.isEmpty(); }
  // The chats of the changes take their places (or leave the list); each key at most once.
  void apply(const QList<Change> &changes);
  void clear();

private:
  struct Place {
    double timestamp;
    const QString *key;
  };
  // Whether a chat placed so goes before the one at `position`.
  bool before(const Place &place, qsizetype position) const;
  bool after(const Place &place, qsizetype position) const;
  // The first position in [from, to) whose chat does not go before `place`.
  qsizetype slot(const Place &place, qsizetype from, qsizetype to) const;
  // The position of the key's chat, or -1.
  qsizetype position(const QString &key) const;
  // Moves the entry at `from` to `to`, shifting the ones between by one.
  void move(qsizetype from, qsizetype to);
  void place(const QString &key, const Chat &chat);
  void remove(const QString &key);
  void merge(const QList<Change> &changes);
  // About how many chats placing the changes one by one would shift (counted up to just past
  // the list's length).
  qsizetype shifts(const QList<Change> &changes) const;

  QList<Chat> chats_;
  QStringList keys_;                  // the conversation of each chat, in the same order
  QHash<QString, double> timestamps_; // each listed key's chat's activity, to find it by
};
