#pragma once

// The words a Telegram message shows for its content, and its times as the user reads them.

#include <QJsonObject>
#include <QString>
#include <optional>

namespace TelegramMessageText {

// The display text of a message content object, by its "@type".
QString messageText(const QJsonObject &content);

// The content's caption text; an empty caption counts as none.
std::optional<QString> caption(const QJsonObject &content);

// "H:mm" in the current locale and time zone, for any date; empty when there is no time.
QString messageTime(std::optional<qint64> secondsSince1970);

// A chat's last activity: "H:mm" today, "Yesterday" the day before, else "d MMM".
QString timestampText(std::optional<qint64> secondsSince1970);

} // namespace TelegramMessageText
