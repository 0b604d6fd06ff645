#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The texts a Telegram chat-list row shows that come from TDLib objects alone: the chat's kind,
// the preview of its last message and its draft.
namespace TelegramChatTexts {

inline const QString fallbackSubtitle = QStringLiteral("Telegram");
inline const QString privateSubtitle = QStringLiteral("Private conversation");

// The kind of chat, from the chat's "type" object.
QString chatSubtitle(const std::optional<QJsonObject> &type);
// The last message's text, or a word for its kind of content; media captions are left out.
QString previewText(const std::optional<QJsonObject> &message);
// The draft's plain text; empty for no draft or one that holds no text.
QString draftText(const std::optional<QJsonObject> &draft);

} // namespace TelegramChatTexts
