#include "jabber/JabberChatBuilder.h"

#include "core/StoredMessageDisplay.h"
#include "core/SystemColors.h"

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
  const QString id = stored.id.toString();
  return {id, stored.date, StoredMessageDisplay::timeText(stored.date),
          StoredMessageDisplay::senderID(id)};
}

Message makeJabberMessage(const JabberStoredMessage &stored, const Chat &chat,
                          const JabberShownMessages::Shown &shown) {
  Message message;
  message.id = shown.id;
  const QUuid &senderID = shown.senderID;
  message.sender = stored.outgoing ? User{senderID, QStringLiteral("You"), QStringLiteral("Y"),
                                          SystemColors::blue, std::nullopt}
                                   : User{senderID, chat.title, chat.avatarText, SystemColors::blue,
                                          std::nullopt};
  message.text = stored.text.toString();
  message.timestamp = shown.timeText;
  message.isOutgoing = stored.outgoing;
  message.deliveryState = stored.delivery;
  return message;
}

} // namespace

const JabberShownMessages::Shown &JabberShownMessages::shown(const JabberStoredMessage &message) {
  // Both builds go through the messages in stored order, and a chat built again mostly shows
  // the same ones, moved by the few added: the search goes on after the last one found. A
  // hand-edited history may repeat an id: the date tells the messages apart.
  for (qsizetype at = next_; at < previous_.size(); ++at) {
    if (previous_[at].id == message.id && previous_[at].date == message.date) {
      next_ = at + 1;
      // What is before next_ is never looked at again in this build.
      current_.append(std::move(previous_[at]));
      return current_.constLast();
    }
  }
  current_.append(jabberWorkedOut(message));
  return current_.constLast();
}

void JabberShownMessages::buildFinished() {
  previous_.swap(current_);
  current_.clear();
  next_ = 0;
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
  if (conversation.messages.isEmpty())
    chat.preview = QStringLiteral("Jabber conversation");
  else
    chat.preview = conversation.messages.constLast().text.toString();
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
  // The last message is always among those shown.
  if (!chat.messages.isEmpty())
    chat.timestamp = chat.messages.constLast().timestamp;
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

const Chat *JabberChatCache::unchanged(const QString &key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() || it->second.changed ? nullptr : &it->second.chat;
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
