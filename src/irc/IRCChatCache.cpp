#include "irc/IRCChatCache.h"

#include <algorithm>

const Chat &IRCChatCache::chat(const QString &key, const IRCConversation &conversation,
                               const IRCChatContext &context) {
  Entry &entry = entries_[key];
  if (!entry.changed && entry.context == context)
    return entry.chat;
  QList<Message> built = messages(entry, conversation);
  const qsizetype first = std::max<qsizetype>(0, conversation.messages.size() - ircMessagesPerChat);
  entry.shown = conversation.messages.mid(first);
  entry.chat = makeIRCChat(conversation, context, std::move(built));
  entry.context = context;
  entry.changed = false;
  return entry.chat;
}

// The last messages, reusing each one built before from an equal stored message. A window
// that moved on by new messages lines up with the old one at the first message they share.
QList<Message> IRCChatCache::messages(const Entry &entry, const IRCConversation &conversation) {
  const qsizetype first = std::max<qsizetype>(0, conversation.messages.size() - ircMessagesPerChat);
  const qsizetype count = conversation.messages.size() - first;
  qsizetype shift = -1;
  if (count > 0)
    for (qsizetype i = 0; i < entry.shown.size() && shift < 0; ++i)
      if (entry.shown[i].id == conversation.messages[first].id)
        shift = i;

  QList<Message> built;
  built.reserve(count);
  for (qsizetype i = 0; i < count; ++i) {
    const IRCStoredMessage &stored = conversation.messages[first + i];
    const qsizetype old = shift < 0 ? -1 : shift + i;
    // A message whose id spells no UUID is given a new sender id on every build.
    if (old >= 0 && old < entry.shown.size() && entry.shown[old] == stored &&
        stored.id.size() == 36 && entry.chat.messages[old].id == stored.id)
      built.append(entry.chat.messages[old]);
    else
      built.append(makeIRCMessage(stored));
  }
  return built;
}

void IRCChatCache::markChanged(const QString &key) {
  const auto it = entries_.find(key);
  if (it != entries_.end())
    it->changed = true;
}

void IRCChatCache::remove(const QString &key) {
  entries_.remove(key);
}

void IRCChatCache::clear() {
  entries_.clear();
}
