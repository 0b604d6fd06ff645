#pragma once

#include "core/ChatModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// Published chats in their order: the latest activity first, and among chats with the same
// activity, by the key each chat is listed under (its conversation's key, or its chat id); the
// window's list puts pinned chats before all others. A changed chat is put where it belongs
// without sorting the others, so a change costs how far its chat moves, not how many chats there
// are; a change to many chats at once, or changes that would move chats further in all than the
// list is long, are merged into the list in one pass, in place: no chat moves more than twice
// (as bytes), and the list grows at its end only, so a burst never copies the list.
//
// The list remembers which keys changed, so that a reader who saw it at one revision takes up
// only what changed since.
class OrderedChatList {
public:
  // By activity (then key); with pinned chats first (the window's merged order); or archived
  // chats last and within each part so (the chat list's rows).
  enum class Order { activity, pinnedFirst, archivedLast };
  // One chat as built now under its key, or none when it is gone.
  struct Change {
    QString key;
    const Chat *chat = nullptr; // read during apply() only
  };
  // A list of n chats takes changes to more than n / mergeDivisor chats in one pass.
  static constexpr qsizetype mergeDivisor = 8;
  // The keys changed are remembered for at least this many changes, or as many as there are
  // chats when that is more.
  static constexpr qsizetype remembered = 256;

  explicit OrderedChatList(Order order = Order::activity);

  const QList<Chat> &chats() const { return chats_; }
  bool isEmpty() const { return chats_.isEmpty(); }
  // The chat listed under the key, or none.
  const Chat *find(const QString &key) const;
  // The position of the key's chat, or -1.
  qsizetype position(const QString &key) const;
  // In the archivedLast order, the position of the first archived chat (the size when none is).
  qsizetype firstArchived() const;
  // The chats of the changes take their places (or leave the list); each key at most once.
  void apply(const QList<Change> &changes);
  // The chat under the key to change in place, or none; only what the order does not read (its
  // messages, its draft) may change. Its key counts as changed.
  Chat *edit(const QString &key);
  // Takes chats in the order given, each under the key at the same place; a later apply() sorts
  // them first.
  void assign(QList<Chat> chats, QStringList keys);
  void clear();

  // Each change takes a revision of its own, never given before by any list (nor by
  // freshRevision(), for lists put together from others).
  quint64 revision() const { return revision_; }
  static quint64 freshRevision();
  // The keys whose chats changed (or left) after a revision this list gave; none when the list
  // no longer knows: the revision is older than what it remembers, or from before an assign()
  // or clear().
  std::optional<QStringList> changedSince(quint64 revision) const;

private:
  struct Rank {
    double timestamp = 0;
    bool pinned = false;
    bool archived = false;
  };
  struct Place {
    Rank rank;
    const QString *key;
  };
  static Rank rankOf(const Chat &chat) {
    return {chat.lastActivityTimestamp, chat.isPinned, chat.isArchived};
  }
  // Whether a chat placed so goes before one placed `other`.
  bool goesFirst(const Place &place, const Place &other) const;
  Place placeAt(qsizetype position) const { return {rankOf(chats_[position]), &keys_[position]}; }
  // Whether a chat placed so goes before the one at `position`.
  bool before(const Place &place, qsizetype position) const;
  bool after(const Place &place, qsizetype position) const;
  // The first position in [from, to) whose chat does not go before `place`.
  qsizetype slot(const Place &place, qsizetype from, qsizetype to) const;
  // Moves the entry at `from` to `to`, shifting the ones between by one.
  void move(qsizetype from, qsizetype to);
  void place(const QString &key, const Chat &chat);
  void remove(const QString &key);
  // Takes the changes in one pass: the chats changed or gone leave their places and the others
  // close up, then the changed and new chats go to theirs, the ones after moving up past them.
  void merge(const QList<Change> &changes);
  // Sorts chats taken in another order.
  void sort();
  // About how many chats placing the changes one by one would shift, the changes passing each
  // other included (counted up to just past the list's length).
  qsizetype shifts(const QList<Change> &changes) const;
  void noteChanged(const QString &key);
  // Forgets the changes remembered: readers take the whole list again.
  void forgetChanges();

  Order order_;
  bool sorted_ = true;
  QList<Chat> chats_;
  QStringList keys_;           // the conversation of each chat, in the same order
  QHash<QString, Rank> ranks_; // each listed key's chat's place in the order, to find it by
  quint64 revision_ = 0;
  quint64 knownSince_ = 0; // changes after this revision are all in changes_
  QList<std::pair<quint64, QString>> changes_;
};
