#pragma once

#include "core/ChatModel.h"
#include "jabber/JabberConversationTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <unordered_map>

// How a Jabber conversation becomes the Chat the window shows.

// A chat carries the last 15 stored messages of its conversation, in stored order.
inline constexpr qsizetype jabberMessagesPerChat = 15;

// What a conversation's chat shows beyond the conversation itself.
struct JabberChatContext {
  QString id;
  std::optional<JabberChatContact> contact; // the roster entry, when the contact has one
  bool operator==(const JabberChatContext &) const = default;
};

// What a chat's messages show that costs the most to work out (the time in the user's locale,
// the sender id read from the message id), kept from one build of the chat to the next: a
// rebuilt chat works it out only for the messages it did not show before. Remembers the
// messages of the latest build only.
class JabberShownMessages {
public:
  struct Shown {
    QString id;
    QDateTime date; // the stored date the time was worked out from
    QString timeText;
    QUuid senderID;
  };
  // Asked for the messages of one build in stored order; valid until the next call.
  const Shown &shown(const JabberStoredMessage &message);
  // Ends a build: what it did not ask for is forgotten.
  void buildFinished();

private:
  QList<Shown> previous_; // in stored order
  QList<Shown> current_;
  qsizetype next_ = 0; // where in previous_ the next message is looked for
};

// shown: what an earlier build of the same chat worked out, when there was one.
Chat makeJabberChat(const JabberConversation &conversation, const JabberChatContext &context,
                    JabberShownMessages *shown = nullptr);

// The chats of the conversations, kept between publications: a chat is built again only when
// its conversation was marked changed or its context differs, so publishing costs what changed,
// not what is stored.
class JabberChatCache {
public:
  // Valid until that key is removed or the cache cleared. *rebuilt, when given, says whether
  // the chat was built again for this call.
  const Chat &chat(const QString &key, const JabberConversation &conversation,
                   const JabberChatContext &context, bool *rebuilt = nullptr);
  // The chat built last for the key, when it was built and its conversation not marked changed
  // since; its context may be out of date.
  const Chat *unchanged(const QString &key) const;
  void markChanged(const QString &key);
  void remove(const QString &key);
  void clear();

private:
  struct Entry {
    Chat chat;
    JabberChatContext context;
    JabberShownMessages shown;
    bool changed = true;
  };
  // Node-based, so a chat handed out stays where it is while others are added.
  std::unordered_map<QString, Entry> entries_;
};
