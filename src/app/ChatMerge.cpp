/*
 * Copies the three lists end to end, then sorts the whole with one comparison.
 */
#include "app/ChatMerge.h"

#include <algorithm>

// Each field is compared only when those before it are equal, which keeps this the strict ordering
// std::stable_sort needs.
bool ChatMerge::before(const Chat &a, const Chat &b) {
  if (a.isPinned != b.isPinned)
    return a.isPinned;
  if (a.lastActivityTimestamp != b.lastActivityTimestamp)
    return a.lastActivityTimestamp > b.lastActivityTimestamp;
  return a.id < b.id;
}

QList<Chat> ChatMerge::merged(const QList<Chat> &telegram, const QList<Chat> &jabber,
                              const QList<Chat> &irc) {
  QList<Chat> chats;
  chats.reserve(telegram.size() + jabber.size() + irc.size());
  chats.append(telegram);
  chats.append(jabber);
  chats.append(irc);
  std::stable_sort(chats.begin(), chats.end(), &ChatMerge::before);
  return chats;
}
