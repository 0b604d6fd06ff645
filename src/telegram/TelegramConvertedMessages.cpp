#include "telegram/TelegramConvertedMessages.h"

#include "telegram/TdlibValues.h"

#include <algorithm>
#include <limits>

TelegramConvertedMessages::Match
TelegramConvertedMessages::match(const Entries &entries, const QJsonObject &raw, qsizetype &next) {
  // A window moves by whole messages: the entries just after the last one matched are tried
  // first, and an object compared with the one its entry was copied from is not even read.
  for (qsizetype at = next; at < std::min(entries.size(), next + 2); ++at) {
    if (!entries[at].taken && entries[at].raw == raw) {
      next = at + 1;
      return {at, entries[at].id};
    }
  }
  const std::optional<qint64> id = TdlibValues::integer(raw.value(QLatin1String("id")));
  if (!id)
    return {};
  for (qsizetype at = 0; at < entries.size(); ++at) {
    if (entries[at].taken || entries[at].id != *id)
      continue;
    if (entries[at].raw != raw)
      break;
    next = at + 1;
    return {at, id};
  }
  return {-1, id};
}

QList<Message> TelegramConvertedMessages::convertWindow(const QString &chatID,
                                                        const QList<QJsonObject> &window,
                                                        const TelegramMessageConverter &converter,
                                                        const Generations &generations) {
  // A publication usually finds all but one message unchanged: their entries stay where they
  // are, new ones go after them, and those the window no longer holds are dropped at the end.
  Entries &entries = chats_[chatID];
  QList<Message> messages;
  messages.reserve(window.size());
  // Only a conversion can move the generations on (it may record a file's path).
  std::pair<quint64, quint64> now = generations();
  qsizetype next = 0;
  for (const QJsonObject &raw : window) {
    const Match found = match(entries, raw, next);
    if (!found.id)
      continue;
    if (found.at >= 0) {
      Entry &entry = entries[found.at];
      // Unchanged since its last check, or changed only in what refresh() brings up to date.
      bool current = entry.generations == now;
      if (!current && entry.sources == converter.sources(raw)) {
        converter.refresh(entry.message, raw);
        // The reply's target may have been loaded since.
        if (TelegramMessageConverter::UsersRead users = converter.usersRead(raw);
            users != entry.users) {
          userReaders_.remove(chatID, entry.users);
          userReaders_.add(chatID, users);
          entry.users = std::move(users);
        }
        entry.generations = now;
        current = true;
      }
      if (current) {
        // An equal copy takes the place of the object it was made from: the next publication
        // finds it without reading it.
        entry.raw = raw;
        entry.taken = true;
        messages.append(entry.message);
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
    Entry converted{*found.id, raw, converter.sources(raw), converter.usersRead(raw), *message,
                    before,    true};
    userReaders_.add(chatID, converted.users);
    // In its old entry's place, so that the entries stay in window order.
    if (found.at >= 0) {
      userReaders_.remove(chatID, entries[found.at].users);
      entries[found.at] = std::move(converted);
    } else {
      entries.append(std::move(converted));
    }
    messages.append(std::move(*message));
  }
  for (const Entry &entry : std::as_const(entries))
    if (!entry.taken)
      userReaders_.remove(chatID, entry.users);
  // The oldest go first as the window moves on: dropping them from the front moves nothing.
  const auto firstTaken =
      std::find_if(entries.begin(), entries.end(), [](const Entry &entry) { return entry.taken; });
  entries.erase(entries.begin(), firstTaken);
  entries.removeIf([](const Entry &entry) { return !entry.taken; });
  for (Entry &entry : entries)
    entry.taken = false;
  if (entries.isEmpty())
    chats_.remove(chatID);
  return messages;
}

void TelegramConvertedMessages::forgetChat(const QString &chatID) {
  for (const Entry &entry : chats_.take(chatID))
    userReaders_.remove(chatID, entry.users);
}

void TelegramConvertedMessages::forgetMessage(const QString &chatID, qint64 messageID) {
  // Checked again, not converted again: its sources and the read-state parts are compared.
  const auto chat = chats_.find(chatID);
  if (chat == chats_.end())
    return;
  const auto entry = std::find_if(chat->begin(), chat->end(), [messageID](const Entry &candidate) {
    return candidate.id == messageID;
  });
  if (entry != chat->end())
    entry->generations = {std::numeric_limits<quint64>::max(), std::numeric_limits<quint64>::max()};
}

QList<QJsonObject>
TelegramConvertedMessages::uncheckedMessages(const QString &chatID,
                                             const QList<QJsonObject> &window,
                                             std::pair<quint64, quint64> generations) const {
  const Entries entries = chats_.value(chatID);
  QList<QJsonObject> unchecked;
  qsizetype next = 0;
  for (const QJsonObject &raw : window) {
    const Match found = match(entries, raw, next);
    if (found.at < 0 || entries[found.at].generations != generations)
      unchecked.append(raw);
  }
  return unchecked;
}
