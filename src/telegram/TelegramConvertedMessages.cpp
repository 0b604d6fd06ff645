#include "telegram/TelegramConvertedMessages.h"

#include "telegram/TdlibValues.h"

#include <algorithm>
#include <limits>

TelegramConvertedMessages::Entries::iterator TelegramConvertedMessages::find(Entries &entries,
                                                                             qint64 id) {
  return std::find_if(entries.begin(), entries.end(),
                      [id](const Entry &entry) { return entry.id == id && !entry.taken; });
}

QList<Message> TelegramConvertedMessages::convertWindow(const QString &chatID,
                                                        const QList<QJsonObject> &window,
                                                        const TelegramMessageConverter &converter,
                                                        const Generations &generations) {
  // A publication usually finds all but one message unchanged: their entries move over to the
  // new window as they are.
  Entries entries = chats_.take(chatID);
  Entries kept;
  kept.reserve(window.size());
  QList<Message> messages;
  messages.reserve(window.size());
  // Only a conversion can move the generations on (it may record a file's path).
  std::pair<quint64, quint64> now = generations();
  for (const QJsonObject &raw : window) {
    const std::optional<qint64> id = TdlibValues::integer(raw.value(QLatin1String("id")));
    if (!id)
      continue;
    const auto entry = find(entries, *id);
    if (entry != entries.end() && entry->raw == raw) {
      // Unchanged since its last check, or changed only in what refresh() brings up to date.
      bool current = entry->generations == now;
      if (!current && entry->sources == converter.sources(raw)) {
        converter.refresh(entry->message, raw);
        entry->generations = now;
        current = true;
      }
      if (current) {
        entry->taken = true;
        kept.append(std::move(*entry));
        kept.last().taken = false;
        messages.append(kept.last().message);
        continue;
      }
    }
    std::optional<Message> message = converter.makeMessage(raw);
    ++conversionCount_;
    const std::pair<quint64, quint64> before = std::exchange(now, generations());
    if (!message)
      continue;
    // Converting may record the file's path: the sources are read again after it, and the
    // generations read before it make the next publication check the message once more.
    kept.append(Entry{*id, raw, converter.sources(raw), *message, before});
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
  if (const auto entry = find(*chat, messageID); entry != chat->end())
    entry->generations = {std::numeric_limits<quint64>::max(), std::numeric_limits<quint64>::max()};
}

QList<QJsonObject>
TelegramConvertedMessages::uncheckedMessages(const QString &chatID,
                                             const QList<QJsonObject> &window,
                                             std::pair<quint64, quint64> generations) const {
  const Entries entries = chats_.value(chatID);
  QList<QJsonObject> unchecked;
  for (const QJsonObject &raw : window) {
    const std::optional<qint64> id = TdlibValues::integer(raw.value(QLatin1String("id")));
    const auto entry =
        id ? std::find_if(entries.cbegin(), entries.cend(),
                          [&id](const Entry &candidate) { return candidate.id == *id; })
           : entries.cend();
    if (entry == entries.cend() || entry->raw != raw || entry->generations != generations)
      unchecked.append(raw);
  }
  return unchecked;
}
