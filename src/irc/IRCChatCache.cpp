#include "irc/IRCChatCache.h"

#include <algorithm>

const Chat &IRCChatCache::chat(const QString &key, const IRCConversation &conversation,
                               const IRCChatContext &context, bool *rebuilt) {
  Entry &entry = entries_[key];
  const bool current = !entry.changed && entry.context == context;
  if (rebuilt)
    *rebuilt = !current;
  if (current)
    return entry.chat;
  QList<Message> built = messages(entry, conversation);
  entry.chat = makeIRCChat(conversation, context, std::move(built));
  entry.context = context;
  entry.changed = false;
  return entry.chat;
}

// The last messages, reusing each one built before whose id and delivery state are unchanged.
// A window that moved on by new messages lines up with the old one at the first message they
// share.
QList<Message> IRCChatCache::messages(const Entry &entry, const IRCConversation &conversation) {
  const QList<Message> &before = entry.chat.messages;
  const qsizetype first = std::max<qsizetype>(0, conversation.messages.size() - ircMessagesPerChat);
  const qsizetype count = conversation.messages.size() - first;
  qsizetype shift = -1;
  if (count > 0)
    for (qsizetype i = 0; i < before.size() && shift < 0; ++i)
      if (before[i].id == conversation.messages[first].id)
        shift = i;

  QList<Message> built;
  built.reserve(count);
  for (qsizetype i = 0; i < count; ++i) {
    const IRCStoredMessage &stored = conversation.messages[first + i];
    const qsizetype old = shift < 0 ? -1 : shift + i;
    // A message whose id spells no UUID is given a new sender id on every build.
    if (old >= 0 && old < before.size() && before[old].id == stored.id &&
        before[old].deliveryState == stored.delivery && stored.id.size() == 36)
      built.append(before[old]);
    else
      built.append(makeIRCMessage(stored));
  }
  return built;
}

void IRCChatCache::markChanged(const QString &key) {
  const auto it = entries_.find(key);
  if (it != entries_.end())
    it->second.changed = true;
}

void IRCChatCache::remove(const QString &key) {
  entries_.erase(key);
}

void IRCChatCache::clear() {
  entries_.clear();
}
