#include "telegram/TelegramConvertedMessages.h"

#include "telegram/TdlibValues.h"

#include <limits>

QList<Message> TelegramConvertedMessages::convertWindow(const QString &chatID,
                                                        const QList<QJsonObject> &window,
                                                        const TelegramMessageConverter &converter,
                                                        const Generations &generations) {
  const QHash<qint64, Entry> earlier = chats_.take(chatID);
  QHash<qint64, Entry> kept;
  QList<Message> messages;
  messages.reserve(window.size());
  for (const QJsonObject &raw : window) {
    const std::optional<qint64> id = TdlibValues::integer(raw.value(QLatin1String("id")));
    if (!id)
      continue;
    const std::pair<quint64, quint64> now = generations();
    const auto entry = earlier.constFind(*id);
    if (entry != earlier.cend() && entry->raw == raw) {
      // Nothing it shows has changed since it was last checked.
      if (entry->generations == now) {
        kept.insert(*id, *entry);
        messages.append(entry->message);
        continue;
      }
      if (entry->sources == converter.sources(raw)) {
        Message message = entry->message;
        converter.refresh(message, raw);
        kept.insert(*id, Entry{raw, entry->sources, message, now});
        messages.append(std::move(message));
        continue;
      }
    }
    std::optional<Message> message = converter.makeMessage(raw);
    ++conversionCount_;
    if (!message)
      continue;
    // Converting may record the file's path: the sources are read again after it, and the
    // generations read before it make the next publication check the message once more.
    kept.insert(*id, Entry{raw, converter.sources(raw), *message, now});
    messages.append(std::move(*message));
  }
  if (!kept.isEmpty())
    chats_.insert(chatID, std::move(kept));
  return messages;
}

void TelegramConvertedMessages::forgetChat(const QString &chatID) {
  chats_.remove(chatID);
}

void TelegramConvertedMessages::forgetMessage(const QString &chatID, qint64 messageID) {
  // Checked again, not converted again: its sources and the read-state parts are compared.
  const auto chat = chats_.find(chatID);
  if (chat == chats_.end())
    return;
  if (const auto entry = chat->find(messageID); entry != chat->end())
    entry->generations = {std::numeric_limits<quint64>::max(), std::numeric_limits<quint64>::max()};
}

QList<QJsonObject>
TelegramConvertedMessages::uncheckedMessages(const QString &chatID,
                                             const QList<QJsonObject> &window,
                                             std::pair<quint64, quint64> generations) const {
  const QHash<qint64, Entry> entries = chats_.value(chatID);
  QList<QJsonObject> unchecked;
  for (const QJsonObject &raw : window) {
    const std::optional<qint64> id = TdlibValues::integer(raw.value(QLatin1String("id")));
    const auto entry = id ? entries.constFind(*id) : entries.cend();
    if (entry == entries.cend() || entry->raw != raw || entry->generations != generations)
      unchecked.append(raw);
  }
  return unchecked;
}
