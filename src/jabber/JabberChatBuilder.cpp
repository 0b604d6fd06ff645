#include "jabber/JabberChatBuilder.h"

#include "core/StoredMessageDisplay.h"

#include <QColor>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

const QString jabberSeparator = QStringLiteral(" \u00B7 ");

// The first character as a reader sees it (one grapheme cluster), upper-cased.
QString firstCharacterUpper(const QString &text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return text.left(end < 0 ? text.size() : end).toUpper();
}

Message makeJabberMessage(const JabberStoredMessage &stored, const Chat &chat) {
  static const QColor standardBlue(0, 122, 255);
  Message message;
  message.id = stored.id;
  const QUuid senderID = StoredMessageDisplay::senderID(stored.id);
  message.sender =
      stored.outgoing
          ? User{senderID, QStringLiteral("You"), QStringLiteral("Y"), standardBlue, std::nullopt}
          : User{senderID, chat.title, chat.avatarText, standardBlue, std::nullopt};
  message.text = stored.text;
  message.timestamp = StoredMessageDisplay::timeText(stored.date);
  message.isOutgoing = stored.outgoing;
  message.deliveryState = stored.delivery;
  return message;
}

} // namespace

Chat makeJabberChat(const JabberConversation &conversation, const JabberChatContext &context) {
  const std::optional<JabberChatContact> &contact = context.contact;
  Chat chat;
  chat.id = context.id;
  chat.lastActivityTimestamp = double(conversation.lastActivity.toMSecsSinceEpoch()) / 1000.0;
  chat.title = contact ? contact->displayName : conversation.jid;
  chat.subtitle =
      QStringLiteral("Jabber") + jabberSeparator +
      (contact && contact->isOnline ? QStringLiteral("Online") : QStringLiteral("Offline")) +
      jabberSeparator + conversation.jid;
  if (conversation.messages.isEmpty()) {
    chat.preview = QStringLiteral("Jabber conversation");
  } else {
    chat.preview = conversation.messages.constLast().text;
    chat.timestamp = StoredMessageDisplay::timeText(conversation.messages.constLast().date);
  }
  chat.unreadCount = conversation.unreadCount;
  chat.isMuted = conversation.muted;
  chat.isArchived = conversation.archived;
  chat.isPinned = conversation.pinned;
  chat.isMarkedUnread = conversation.markedUnread;
  chat.draftText = conversation.draft;
  chat.avatarText = contact ? contact->initials : firstCharacterUpper(conversation.jid);

  const qsizetype first =
      std::max<qsizetype>(0, conversation.messages.size() - jabberMessagesPerChat);
  chat.messages.reserve(conversation.messages.size() - first);
  for (qsizetype i = first; i < conversation.messages.size(); ++i)
    chat.messages.append(makeJabberMessage(conversation.messages[i], chat));
  return chat;
}

const Chat &JabberChatCache::chat(const QString &key, const JabberConversation &conversation,
                                  const JabberChatContext &context) {
  Entry &entry = entries_[key];
  if (entry.changed || entry.context != context) {
    entry.chat = makeJabberChat(conversation, context);
    entry.context = context;
    entry.changed = false;
  }
  return entry.chat;
}

void JabberChatCache::markChanged(const QString &key) {
  const auto it = entries_.find(key);
  if (it != entries_.end())
    it->second.changed = true;
}

void JabberChatCache::remove(const QString &key) {
  entries_.erase(key);
}

void JabberChatCache::clear() {
  entries_.clear();
}
