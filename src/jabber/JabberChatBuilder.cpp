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

JabberShownMessages::Shown jabberWorkedOut(const JabberStoredMessage &stored) {
  return {stored.date, StoredMessageDisplay::timeText(stored.date),
          StoredMessageDisplay::senderID(stored.id)};
}

Message makeJabberMessage(const JabberStoredMessage &stored, const Chat &chat,
                          const JabberShownMessages::Shown &shown) {
  static const QColor standardBlue(0, 122, 255);
  Message message;
  message.id = stored.id;
  const QUuid &senderID = shown.senderID;
  message.sender =
      stored.outgoing
          ? User{senderID, QStringLiteral("You"), QStringLiteral("Y"), standardBlue, std::nullopt}
          : User{senderID, chat.title, chat.avatarText, standardBlue, std::nullopt};
  message.text = stored.text;
  message.timestamp = shown.timeText;
  message.isOutgoing = stored.outgoing;
  message.deliveryState = stored.delivery;
  return message;
}

} // namespace

const JabberShownMessages::Shown &JabberShownMessages::shown(const JabberStoredMessage &message) {
  if (const auto known = current_.constFind(message.id);
      known != current_.cend() && known->date == message.date)
    return *known;
  const auto before = previous_.constFind(message.id);
  // A hand-edited history may repeat an id: the date tells the messages apart.
  return *current_.insert(message.id, before != previous_.cend() && before->date == message.date
                                          ? *before
                                          : jabberWorkedOut(message));
}

void JabberShownMessages::buildFinished() {
  previous_ = std::move(current_);
  current_.clear();
}

Chat makeJabberChat(const JabberConversation &conversation, const JabberChatContext &context,
                    JabberShownMessages *shown) {
  JabberShownMessages justOnce;
  JabberShownMessages &known = shown ? *shown : justOnce;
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
    chat.timestamp = known.shown(conversation.messages.constLast()).timeText;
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
    chat.messages.append(
        makeJabberMessage(conversation.messages[i], chat, known.shown(conversation.messages[i])));
  known.buildFinished();
  return chat;
}

const Chat &JabberChatCache::chat(const QString &key, const JabberConversation &conversation,
                                  const JabberChatContext &context, bool *rebuilt) {
  Entry &entry = entries_[key];
  const bool stale = entry.changed || entry.context != context;
  if (rebuilt)
    *rebuilt = stale;
  if (stale) {
    entry.chat = makeJabberChat(conversation, context, &entry.shown);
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
