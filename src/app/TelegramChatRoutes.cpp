/*
 * Forwards each call unchanged to one part of the session: the message sender for whatever sends,
 * edits, deletes, reacts or forwards, the history for loading and read marks, and the chat
 * settings, contact directory, chat list and chat deletion for most of the rest; the connection
 * preferences go to the session itself. Nothing is returned, so a caller learns no outcome here,
 * and only the deletion of a chat with its contact takes a completion. The part is asked of the
 * session anew on each call and never held. The session is kept by reference and must outlive this
 * object.
 */
#include "app/TelegramChatRoutes.h"

#include "telegram/TelegramChatDeletion.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramChatSettings.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramMessageSender.h"
#include "telegram/TelegramSession.h"

// The methods are const though they make the session act: const covers the reference held here,
// not the session it refers to. An absent replyToMessageID is handed on as absent, not turned into
// an empty ID.
void TelegramChatRoutes::sendText(const QString &text, const QString &chatID,
                                  const std::optional<QString> &replyToMessageID) const {
  session_.messageSender().sendText(text, chatID, replyToMessageID);
}

void TelegramChatRoutes::sendPhoto(const QString &path, const QString &caption,
                                   const QString &chatID) const {
  session_.messageSender().sendPhoto(path, caption, chatID);
}

void TelegramChatRoutes::sendDocument(const QString &path, const QString &caption,
                                      const QString &chatID) const {
  session_.messageSender().sendDocument(path, caption, chatID);
}

void TelegramChatRoutes::sendRichMedia(const QString &path, MessageMediaKind kind,
                                       const QString &caption, const QString &chatID) const {
  session_.messageSender().sendRichMedia(path, kind, caption, chatID);
}

void TelegramChatRoutes::sendSticker(const StickerChoice &sticker, const QString &chatID) const {
  session_.messageSender().sendSticker(sticker, chatID);
}

void TelegramChatRoutes::editText(const QString &messageID, const QString &text,
                                  const QString &chatID) const {
  session_.messageSender().editText(messageID, text, chatID);
}

void TelegramChatRoutes::deleteMessage(const QString &messageID, const QString &chatID) const {
  session_.messageSender().deleteMessage(messageID, chatID);
}

void TelegramChatRoutes::setReaction(const QString &emoji, bool chosen, const QString &messageID,
                                     const QString &chatID) const {
  session_.messageSender().setReaction(emoji, chosen, messageID, chatID);
}

// The source chat comes before the target. Both are plain QStrings, so the compiler would not
// notice the two swapped.
void TelegramChatRoutes::forwardMessage(const QString &messageID, const QString &sourceChatID,
                                        const QString &targetChatID) const {
  session_.messageSender().forwardMessage(messageID, sourceChatID, targetChatID);
}

void TelegramChatRoutes::loadOlderMessages(const QString &chatID,
                                           const QString &beforeMessageID) const {
  session_.history().loadOlderMessages(chatID, beforeMessageID);
}

void TelegramChatRoutes::setTyping(bool typing, const QString &chatID) const {
  session_.chatSettings().setTyping(typing, chatID);
}

void TelegramChatRoutes::searchContacts(const QString &query) const {
  session_.contactDirectory().searchContacts(query);
}

void TelegramChatRoutes::openPrivateChat(qint64 userID) const {
  session_.contactDirectory().openPrivateChat(userID);
}

void TelegramChatRoutes::setMuted(bool muted, const QString &chatID) const {
  session_.chatSettings().setMuted(muted, chatID);
}

void TelegramChatRoutes::setArchived(bool archived, const QString &chatID) const {
  session_.chatSettings().setArchived(archived, chatID);
}

// Unlike the other chat settings this one takes archived along with the chat; it is passed as
// given and not checked here against the chat's actual state.
void TelegramChatRoutes::setPinned(bool pinned, const QString &chatID, bool archived) const {
  session_.chatSettings().setPinned(pinned, chatID, archived);
}

void TelegramChatRoutes::setMarkedUnread(bool markedUnread, const QString &chatID) const {
  session_.chatSettings().setMarkedUnread(markedUnread, chatID);
}

// Goes to the history, whereas setMarkedUnread goes to the chat settings: the two directions are
// handled by different parts of the session.
void TelegramChatRoutes::markMessagesRead(const QList<Message> &messages,
                                          const QString &chatID) const {
  session_.history().markMessagesRead(messages, chatID);
}

void TelegramChatRoutes::saveDraft(const QString &text, const QString &chatID) const {
  session_.chatSettings().saveDraft(text, chatID);
}

void TelegramChatRoutes::loadMessages(const QString &chatID) const {
  session_.history().loadMessages(chatID);
}

void TelegramChatRoutes::applyConnectionPreferences(const QString &profile,
                                                    bool appearOnline) const {
  session_.applyConnectionPreferences(profile, appearOnline);
}

void TelegramChatRoutes::refreshChatLists() const {
  session_.chatList().refreshChatLists();
}

// The completion is taken by value and moved on, which spares another copy of the function and
// what it captured. It is not called here; when it runs is up to the chat deletion.
void TelegramChatRoutes::deleteChatAndContact(const QString &chatID,
                                              DeletionCompletion completion) const {
  session_.chatDeletion().deleteChatAndContact(chatID, std::move(completion));
}
