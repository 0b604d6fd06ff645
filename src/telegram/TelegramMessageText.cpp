#include "telegram/TelegramMessageText.h"

#include "telegram/TdlibValues.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

namespace {

using TdlibValues::object;
using TdlibValues::text;

const auto fallbackText = QStringLiteral("Message");

enum class Wording { fixed, captionOr, formattedText, emoji };

struct ContentWording {
  Wording wording;
  QString word;
};

const QHash<QString, ContentWording> &contentWordings() {
  static const QHash<QString, ContentWording> table{
      {QStringLiteral("messageText"), {Wording::formattedText, fallbackText}},
      {QStringLiteral("messageAnimatedEmoji"), {Wording::emoji, QStringLiteral("Emoji")}},
      {QStringLiteral("messageDice"), {Wording::emoji, QStringLiteral("Emoji")}},
      {QStringLiteral("messagePhoto"), {Wording::captionOr, QStringLiteral("📷 Photo")}},
      {QStringLiteral("messageVideo"), {Wording::captionOr, QStringLiteral("🎬 Video")}},
      {QStringLiteral("messageVoiceNote"), {Wording::fixed, QStringLiteral("🎤 Voice message")}},
      {QStringLiteral("messageVideoNote"), {Wording::fixed, QStringLiteral("Video message")}},
      {QStringLiteral("messageSticker"), {Wording::fixed, QStringLiteral("Sticker")}},
      {QStringLiteral("messageAnimation"), {Wording::captionOr, QStringLiteral("Animation")}},
      {QStringLiteral("messageDocument"), {Wording::captionOr, QStringLiteral("📎 Document")}},
      {QStringLiteral("messageAudio"), {Wording::captionOr, QStringLiteral("🎵 Audio")}},
      {QStringLiteral("messageCall"), {Wording::fixed, QStringLiteral("Call")}},
      {QStringLiteral("messageLocation"), {Wording::fixed, QStringLiteral("📍 Location")}},
      {QStringLiteral("messageContact"), {Wording::fixed, QStringLiteral("Contact")}},
      {QStringLiteral("messagePoll"), {Wording::fixed, QStringLiteral("Poll")}},
  };
  return table;
}

QDateTime localTime(qint64 secondsSince1970) {
  return QDateTime::fromSecsSinceEpoch(secondsSince1970).toLocalTime();
}

const auto hourMinutePattern = QStringLiteral("H:mm");
const auto dayMonthPattern = QStringLiteral("d MMM");

} // namespace

namespace TelegramMessageText {

QString messageText(const QJsonObject &content) {
  const std::optional<QString> type = text(content.value(QLatin1String("@type")));
  if (content.isEmpty() || !type)
    return fallbackText;
  const auto found = contentWordings().constFind(*type);
  if (found == contentWordings().cend())
    return QStringLiteral("Unsupported message");
  switch (found->wording) {
  case Wording::fixed:
    return found->word;
  case Wording::captionOr:
    return caption(content).value_or(found->word);
  case Wording::emoji:
    return text(content.value(QLatin1String("emoji"))).value_or(found->word);
  case Wording::formattedText:
    if (const auto formatted = object(content.value(QLatin1String("text"))))
      return text(formatted->value(QLatin1String("text"))).value_or(found->word);
    return found->word;
  }
  return found->word;
}

std::optional<QString> caption(const QJsonObject &content) {
  const std::optional<QJsonObject> formatted = object(content.value(QLatin1String("caption")));
  if (!formatted)
    return std::nullopt;
  std::optional<QString> words = text(formatted->value(QLatin1String("text")));
  if (!words || words->isEmpty())
    return std::nullopt;
  return words;
}

QString messageTime(std::optional<qint64> secondsSince1970) {
  if (!secondsSince1970)
    return {};
  return QLocale().toString(localTime(*secondsSince1970).time(), hourMinutePattern);
}

QString timestampText(std::optional<qint64> secondsSince1970) {
  if (!secondsSince1970)
    return {};
  const QDateTime time = localTime(*secondsSince1970);
  const QDate today = QDate::currentDate();
  if (time.date() == today)
    return QLocale().toString(time.time(), hourMinutePattern);
  if (time.date() == today.addDays(-1))
    return QStringLiteral("Yesterday");
  return QLocale().toString(time.date(), dayMonthPattern);
}

} // namespace TelegramMessageText
