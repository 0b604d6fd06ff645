#pragma once

#include "core/ChatModel.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class TelegramSession;

// Every call the chat view model's handlers make on the Telegram session, in one place: the
// handlers route to these, and only these know which of the session's operations does the work.
class TelegramChatRoutes {
public:
  explicit TelegramChatRoutes(TelegramSession &session) : session_(session) {}

  void sendText(const QString &text, const QString &chatID,
                const std::optional<QString> &replyToMessageID) const;
  void sendPhoto(const QString &path, const QString &caption, const QString &chatID) const;
  void sendDocument(const QString &path, const QString &caption, const QString &chatID) const;
  void sendRichMedia(const QString &path, MessageMediaKind kind, const QString &caption,
                     const QString &chatID) const;
  void sendSticker(const StickerChoice &sticker, const QString &chatID) const;
  void editText(const QString &messageID, const QString &text, const QString &chatID) const;
  void deleteMessage(const QString &messageID, const QString &chatID) const;
  void setReaction(const QString &emoji, bool chosen, const QString &messageID,
                   const QString &chatID) const;
  void forwardMessage(const QString &messageID, const QString &sourceChatID,
                      const QString &targetChatID) const;
  void loadOlderMessages(const QString &chatID, const QString &beforeMessageID) const;
  void setTyping(bool typing, const QString &chatID) const;
  void searchContacts(const QString &query) const;
  void openPrivateChat(qint64 userID) const;
  void setMuted(bool muted, const QString &chatID) const;
  void setArchived(bool archived, const QString &chatID) const;
  void setPinned(bool pinned, const QString &chatID, bool archived) const;
  void setMarkedUnread(bool markedUnread, const QString &chatID) const;
  void markMessagesRead(const QList<Message> &messages, const QString &chatID) const;
  void saveDraft(const QString &text, const QString &chatID) const;

  // What the window itself asks of the session: the selected chat's history, the connection
  // preferences, the chat lists again, and deleting a private chat with its contact.
  void loadMessages(const QString &chatID) const;
  void applyConnectionPreferences(const QString &profile, bool appearOnline) const;
  void refreshChatLists() const;
  using DeletionCompletion = std::function<void(const std::optional<QString> &failure)>;
  void deleteChatAndContact(const QString &chatID, DeletionCompletion completion) const;

private:
  TelegramSession &session_;
};
