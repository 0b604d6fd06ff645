/*
 * Turns stored IRC conversations and messages into the Chat and Message values the window
 * displays. The shorter makeIRCChat() builds the last messages with makeIRCMessage() and passes
 * them to the longer one, which fills in everything else and also serves a caller that kept
 * messages built earlier. Whether the conversation is a channel, the server's notices or neither
 * decides its title, avatar, empty text and whether it can be written to.
 */
#include "irc/IRCChatBuilder.h"

#include "core/StoredMessageDisplay.h"
#include "core/SystemColors.h"
#include "irc/IRCNames.h"

#include <QColor>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// The first `count` characters as a reader sees them (grapheme clusters), upper-cased.
QString initials(const QString &text, int count) {
  // Between two ASCII characters other than CR and LF there is always a boundary, so a nickname
  // whose first characters (and the one after them, which could join the last) are such is cut
  // by its characters, without a boundary finder.
  const qsizetype looked = std::min<qsizetype>(text.size(), qsizetype(count) + 1);
  if (std::all_of(text.cbegin(), text.cbegin() + looked,
                  [](QChar c) { return c.unicode() < 0x80 && c != u'\r' && c != u'\n'; })) {
    // "nick" with a count of 2 has "nic" examined and gives "NI". If a combining accent follows
    // the second letter, the third character is not ASCII and the boundary finder keeps the accent
    // with its letter. An empty text passes the test and gives an empty result.
    QString cut = text.left(count);
    for (QChar &c : cut)
      if (c >= u'a' && c <= u'z')
        c = QChar(c.unicode() - u'a' + u'A');
    return cut;
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int i = 0; i < count && end >= 0 && end < text.size(); ++i)
    end = finder.toNextBoundary();
  // The finder answers -1 when it has no further boundary; the whole text is then taken.
  if (end < 0)
    end = text.size();
  return text.left(end).toUpper();
}

} // namespace

Message makeIRCMessage(const IRCStoredMessage &stored) {
  Message message;
  message.id = stored.id.toString();
  // The sender's id is derived from message.id, which therefore has to be set first.
  message.sender = User{StoredMessageDisplay::senderID(message.id), stored.nickname,
                        initials(stored.nickname, 2), SystemColors::blue, std::nullopt};
  message.text = stored.text.toString();
  message.timestamp = StoredMessageDisplay::timeText(stored.date);
  message.isOutgoing = stored.outgoing;
  message.deliveryState = stored.delivery;
  return message;
}

Chat makeIRCChat(const IRCConversation &conversation, const IRCChatContext &context,
                 QList<Message> messages) {
  const bool isChannel = IRCNames::validChannel(conversation.channel);
  const bool isServer = conversation.channel == QLatin1String(ircServerConversationKey);

  Chat chat;
  chat.id = context.id;
  // Milliseconds become seconds with their fraction kept, 1500 giving 1.5, so chats active within
  // the same second still sort apart.
  chat.lastActivityTimestamp = double(conversation.activity.toMSecsSinceEpoch()) / 1000.0;
  chat.canDeleteForSelf = false;
  chat.title = isServer ? QStringLiteral("IRC Server Notices") : conversation.channel;
  chat.subtitle =
      QStringLiteral("IRC · ") + context.status + QStringLiteral(" · ") + context.server;
  if (isChannel && context.joined && context.members > 0)
    chat.subtitle +=
        QStringLiteral(" · ") + QString::number(context.members) +
        (context.members == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
  if (conversation.messages.isEmpty()) {
    chat.preview = QStringLiteral("Waiting for new messages");
  } else {
    chat.preview = conversation.messages.constLast().text.toString();
    // Reuses the time text of the last built message, which has to be the conversation's last one
    // too. With no built messages given, the text is made from the stored date.
    chat.timestamp = messages.isEmpty()
                         ? StoredMessageDisplay::timeText(conversation.messages.constLast().date)
                         : messages.constLast().timestamp;
  }
  chat.unreadCount = conversation.unread;
  chat.isMuted = conversation.muted;
  chat.isArchived = conversation.archived;
  chat.isPinned = conversation.pinned;
  chat.isMarkedUnread = conversation.markedUnread;
  chat.draftText = conversation.draft;
  // The server conversation gets initials as well: its key "$server" gives "$S".
  chat.avatarText = isChannel ? QStringLiteral("#") : initials(conversation.channel, 2);
  if (isChannel)
    chat.avatarSymbol = QStringLiteral("number");
  else if (isServer)
    chat.avatarSymbol = QStringLiteral("antenna.radiowaves.left.and.right");
  chat.isReadOnly = isServer;
  chat.conversationTopic = context.topic;
  if (isChannel)
    chat.emptyConversationText =
        context.joined
            ? QStringLiteral("Waiting for new messages in ") + conversation.channel +
                  QStringLiteral(". IRC shows live conversation after you join; earlier "
                                 "messages are not downloaded.")
            : QStringLiteral("This channel is not joined. Reconnect using Options → IRC.");
  // Moved only here, since the timestamp above still reads the last message.
  chat.messages = std::move(messages);
  return chat;
}

Chat makeIRCChat(const IRCConversation &conversation, const IRCChatContext &context) {
  // With 45 stored messages the first one built is at 15; with 12 the difference is negative and
  // is raised to 0, so all of them are built.
  const qsizetype first = std::max<qsizetype>(0, conversation.messages.size() - ircMessagesPerChat);
  QList<Message> messages;
  messages.reserve(conversation.messages.size() - first);
  for (qsizetype i = first; i < conversation.messages.size(); ++i)
    messages.append(makeIRCMessage(conversation.messages[i]));
  return makeIRCChat(conversation, context, std::move(messages));
}
