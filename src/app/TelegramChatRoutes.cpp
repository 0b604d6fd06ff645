#include "app/TelegramChatRoutes.h"

#include "telegram/TelegramSession.h"

void TelegramChatRoutes::sendText(const QString &text, const QString &chatID,
                                  const std::optional<QString> &replyToMessageID) const {
  session_.sendText(text, chatID, replyToMessageID);
}

void TelegramChatRoutes::sendPhoto(const QString &path, const QString &caption,
                                   const QString &chatID) const {
  session_.sendPhoto(path, caption, chatID);
}

void TelegramChatRoutes::sendDocument(const QString &path, const QString &caption,
                                      const QString &chatID) const {
  session_.sendDocument(path, caption, chatID);
}

void TelegramChatRoutes::sendRichMedia(const QString &path, MessageMediaKind kind,
                                       const QString &caption, const QString &chatID) const {
  session_.sendRichMedia(path, kind, caption, chatID);
}

void TelegramChatRoutes::sendSticker(const StickerChoice &sticker, const QString &chatID) const {
  session_.sendSticker(sticker, chatID);
}

void TelegramChatRoutes::editText(const QString &messageID, const QString &text,
                                  const QString &chatID) const {
  session_.editText(messageID, text, chatID);
}

void TelegramChatRoutes::deleteMessage(const QString &messageID, const QString &chatID) const {
  session_.deleteMessage(messageID, chatID);
}

void TelegramChatRoutes::setReaction(const QString &emoji, bool chosen, const QString &messageID,
                                     const QString &chatID) const {
  session_.setReaction(emoji, chosen, messageID, chatID);
}

void TelegramChatRoutes::forwardMessage(const QString &messageID, const QString &sourceChatID,
                                        const QString &targetChatID) const {
  session_.forwardMessage(messageID, sourceChatID, targetChatID);
}

void TelegramChatRoutes::loadOlderMessages(const QString &chatID,
                                           const QString &beforeMessageID) const {
  session_.loadOlderMessages(chatID, beforeMessageID);
}

void TelegramChatRoutes::setTyping(bool typing, const QString &chatID) const {
  session_.setTyping(typing, chatID);
}

void TelegramChatRoutes::searchContacts(const QString &query) const {
  session_.searchContacts(query);
}

void TelegramChatRoutes::openPrivateChat(qint64 userID) const {
  session_.openPrivateChat(userID);
}

void TelegramChatRoutes::setMuted(bool muted, const QString &chatID) const {
  session_.setMuted(muted, chatID);
}

void TelegramChatRoutes::setArchived(bool archived, const QString &chatID) const {
  session_.setArchived(archived, chatID);
}

void TelegramChatRoutes::setPinned(bool pinned, const QString &chatID, bool archived) const {
  session_.setPinned(pinned, chatID, archived);
}

void TelegramChatRoutes::setMarkedUnread(bool markedUnread, const QString &chatID) const {
  session_.setMarkedUnread(markedUnread, chatID);
}

void TelegramChatRoutes::markMessagesRead(const QList<Message> &messages,
                                          const QString &chatID) const {
  session_.markMessagesRead(messages, chatID);
}

void TelegramChatRoutes::saveDraft(const QString &text, const QString &chatID) const {
  session_.saveDraft(text, chatID);
}

void TelegramChatRoutes::loadMessages(const QString &chatID) const {
  session_.loadMessages(chatID);
}

void TelegramChatRoutes::applyConnectionPreferences(const QString &profile,
                                                    bool appearOnline) const {
  session_.applyConnectionPreferences(profile, appearOnline);
}

void TelegramChatRoutes::refreshChatLists() const {
  session_.refreshChatLists();
}

void TelegramChatRoutes::deleteChatAndContact(const QString &chatID,
                                              DeletionCompletion completion) const {
  session_.deleteChatAndContact(chatID, std::move(completion));
}
