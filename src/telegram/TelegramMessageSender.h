#pragma once

#include "core/ChatModel.h"

#include <QJsonObject>
#include <QString>
#include <optional>

class TelegramSession;

// The outgoing side of the Telegram session: turns a user's action in a Telegram chat into one
// TDLib request (two for a sticker file with a caption) and hands it to the session's send().
// It keeps no state and changes nothing locally; the new, edited, deleted or reacted-to
// message reaches the model only through the updates TDLib sends back.
//
// Every argument check fails silently: a chat or message id that is not decimal text within
// 64 bits, an empty text, or a file that does not exist sends nothing and reports nothing.
class TelegramMessageSender {
public:
  // The "@extra" purpose of a forward: TDLib's refusal of it goes to the session's
  // forwardError, not to the sign-in's errorMessage.
  static inline const QString forwardPurpose = QStringLiteral("forward_message");
  // A forward TDLib answered without the forwarded message (it gives null for one it cannot
  // forward) and without an error of its own.
  static constexpr auto forwardRefusedText = "Telegram did not forward this message.";

  explicit TelegramMessageSender(TelegramSession &session) : session_(session) {}

  void sendText(const QString &text, const QString &chatID,
                const std::optional<QString> &replyToMessageID = std::nullopt) const;
  void editText(const QString &messageID, const QString &text, const QString &chatID) const;
  void deleteMessage(const QString &messageID, const QString &chatID) const;
  void forwardMessage(const QString &messageID, const QString &sourceChatID,
                      const QString &targetChatID) const;
  void sendPhoto(const QString &path, const QString &caption, const QString &chatID) const;
  void sendDocument(const QString &path, const QString &caption, const QString &chatID) const;
  void sendRichMedia(const QString &path, MessageMediaKind kind, const QString &caption,
                     const QString &chatID) const;
  void sendSticker(const StickerChoice &sticker, const QString &chatID) const;
  // chosen: whether the user already holds this reaction on the message, so the call toggles it.
  void setReaction(const QString &emoji, bool chosen, const QString &messageID,
                   const QString &chatID) const;

  // The title TDLib shows for an audio file: its name without the last extension.
  static QString audioTitle(const QString &path);

private:
  void sendContent(qint64 chatID, const QJsonObject &content) const;

  TelegramSession &session_;
};
