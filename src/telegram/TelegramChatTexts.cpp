/*
 * Picks chat-row texts out of TDLib objects by their type names, keeping no state beyond two
 * constant tables. The subtitle is a plain lookup. The preview first checks that there is readable
 * content, then treats text and emoji kinds apart and looks up the others. Preview and draft share
 * one helper for reading formatted text, but differ when it fails: the preview falls back to a
 * word, the draft to empty text.
 */
#include "telegram/TelegramChatTexts.h"

#include "telegram/TdlibValues.h"

#include <QHash>

namespace {

using TdlibValues::typeKey;

const QString chatTextsTextKey = QStringLiteral("text");
const QString chatTextsEmojiKey = QStringLiteral("emoji");
const QString chatTextsMessageWord = QStringLiteral("Message");

// Built on the first call and kept, so drawing many rows does not build it again.
const QHash<QString, QString> &chatTextsSubtitles() {
  static const QHash<QString, QString> table{
      {QStringLiteral("chatTypePrivate"), TelegramChatTexts::privateSubtitle},
      {QStringLiteral("chatTypeBasicGroup"), QStringLiteral("Group")},
      {QStringLiteral("chatTypeSupergroup"), QStringLiteral("Group or channel")},
      {QStringLiteral("chatTypeSecret"), QStringLiteral("Secret chat")},
  };
  return table;
}

// Content kinds whose preview is a fixed word.
const QHash<QString, QString> &chatTextsContentWords() {
  static const QHash<QString, QString> table{
      {QStringLiteral("messagePhoto"), QStringLiteral("Photo")},
      {QStringLiteral("messageVideo"), QStringLiteral("Video")},
      {QStringLiteral("messageVoiceNote"), QStringLiteral("Voice message")},
      {QStringLiteral("messageVideoNote"), QStringLiteral("Video message")},
      {QStringLiteral("messageSticker"), QStringLiteral("Sticker")},
      {QStringLiteral("messageAnimation"), QStringLiteral("Animation")},
      {QStringLiteral("messageDocument"), QStringLiteral("Document")},
      {QStringLiteral("messageAudio"), QStringLiteral("Audio")},
      {QStringLiteral("messageCall"), QStringLiteral("Call")},
  };
  return table;
}

// The "text" of a formattedText member, if both are there.
std::optional<QString> chatTextsFormatted(const QJsonObject &owner) {
  // The same key is read at two levels: {"text": {"text": "hi"}} gives "hi", and a plain string at
  // the outer level gives nothing.
  const std::optional<QJsonObject> formatted = TdlibValues::object(owner.value(chatTextsTextKey));
  if (!formatted)
    return std::nullopt;
  return TdlibValues::text(formatted->value(chatTextsTextKey));
}

} // namespace

QString TelegramChatTexts::chatSubtitle(const std::optional<QJsonObject> &type) {
  if (!type)
    return fallbackSubtitle;
  return chatTextsSubtitles().value(TdlibValues::typeOf(*type), fallbackSubtitle);
}

QString TelegramChatTexts::previewText(const std::optional<QJsonObject> &message) {
  static const QString noMessages = QStringLiteral("No messages yet");
  if (!message)
    return noMessages;
  const std::optional<QJsonObject> content =
      TdlibValues::object(message->value(QStringLiteral("content")));
  if (!content)
    return noMessages;
  const std::optional<QString> kind = TdlibValues::text(content->value(typeKey));
  if (!kind)
    return noMessages;
  // Text content that cannot be read still shows that a message exists, as "Message" and not as
  // "No messages yet".
  if (*kind == QLatin1String("messageText"))
    return chatTextsFormatted(*content).value_or(chatTextsMessageWord);
  // These two kinds carry the emoji in their content, so the row can show it instead of a word.
  if (*kind == QLatin1String("messageAnimatedEmoji") || *kind == QLatin1String("messageDice"))
    return TdlibValues::text(content->value(chatTextsEmojiKey)).value_or(QStringLiteral("Emoji"));
  // A kind missing from the table, such as messagePoll, also becomes "Message".
  return chatTextsContentWords().value(*kind, chatTextsMessageWord);
}

QString TelegramChatTexts::draftText(const std::optional<QJsonObject> &draft) {
  // TDLib 1.8.65 keeps the draft's text in "content" as draftMessageContentText.
  if (!draft)
    return {};
  const std::optional<QJsonObject> content =
      TdlibValues::object(draft->value(QStringLiteral("content")));
  // Draft content of another kind has no text to show, so it counts as empty.
  if (!content || TdlibValues::typeOf(*content) != QLatin1String("draftMessageContentText"))
    return {};
  return chatTextsFormatted(*content).value_or(QString());
}
