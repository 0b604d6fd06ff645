#include "telegram/TelegramConvertedMessages.h"

#include "telegram/TdlibValues.h"

#include <QSet>
#include <limits>

QList<Message> TelegramConvertedMessages::convertWindow(const QString &chatID,
                                                        const QList<QJsonObject> &window,
                                                        const TelegramMessageConverter &converter,
                                                        const Generations &generations) {
  // The chat's entries are brought up to date where they are: a publication usually finds all
  // but one message unchanged.
  QHash<qint64, Entry> &entries = chats_[chatID];
  QSet<qint64> shown;
  shown.reserve(window.size());
  QList<Message> messages;
  messages.reserve(window.size());
  for (const QJsonObject &raw : window) {
    const std::optional<qint64> id = TdlibValues::integer(raw.value(QLatin1String("id")));
    if (!id)
      continue;
    const std::pair<quint64, quint64> now = generations();
    const auto entry = entries.find(*id);
    if (entry != entries.end() && entry->raw == raw) {
      // Nothing it shows has changed since it was last checked.
      if (entry->generations == now) {
        shown.insert(*id);
        messages.append(entry->message);
        continue;
      }
      if (entry->sources == converter.sources(raw)) {
        converter.refresh(entry->message, raw);
        entry->raw = raw;
        entry->generations = now;
        shown.insert(*id);
        messages.append(entry->message);
        continue;
      }
    }
    std::optional<Message> message = converter.makeMessage(raw);
    ++conversionCount_;
    if (!message)
      continue;
    // Converting may record the file's path: the sources are read again after it, and the
    // generations read before it make the next publication check the message once more.
    entries.insert(*id, Entry{raw, converter.sources(raw), *message, now});
    shown.insert(*id);
    messages.append(std::move(*message));
  }
  entries.removeIf([&shown](const QHash<qint64, Entry>::iterator &entry) {
    return !shown.contains(entry.key());
  });
  if (entries.isEmpty())
    chats_.remove(chatID);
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
