#include "telegram/TelegramConvertedMessages.h"

#include "telegram/TdlibValues.h"

QList<Message> TelegramConvertedMessages::convertWindow(const QString &chatID,
                                                        const QList<QJsonObject> &window,
                                                        const TelegramMessageConverter &converter) {
  const QHash<qint64, Entry> earlier = chats_.take(chatID);
  QHash<qint64, Entry> kept;
  QList<Message> messages;
  messages.reserve(window.size());
  for (const QJsonObject &raw : window) {
    const std::optional<qint64> id = TdlibValues::integer(raw.value(QLatin1String("id")));
    if (!id)
      continue;
    if (const auto entry = earlier.constFind(*id);
        entry != earlier.cend() && entry->raw == raw && entry->sources == converter.sources(raw)) {
      Message message = entry->message;
      converter.refresh(message, raw);
      kept.insert(*id, *entry);
      messages.append(std::move(message));
      continue;
    }
    std::optional<Message> message = converter.makeMessage(raw);
    ++conversionCount_;
    if (!message)
      continue;
    // Converting may record the file's path: the sources are read again after it.
    kept.insert(*id, Entry{raw, converter.sources(raw), *message});
    messages.append(std::move(*message));
  }
  if (!kept.isEmpty())
    chats_.insert(chatID, std::move(kept));
  return messages;
}

void TelegramConvertedMessages::forgetChat(const QString &chatID) {
  chats_.remove(chatID);
}
