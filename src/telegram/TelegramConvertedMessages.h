#pragma once

#include "core/ChatModel.h"
#include "telegram/TelegramMessageConverter.h"
#include "telegram/TelegramUserReaders.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

// The messages of each chat's published window as last converted. A chat's window is published
// again for many reasons (a new message, a read mark, a reply's target, a finished download, any
// stored user), and converting a message prepares its files; so a message is converted again
// only when its raw object or the sources its conversion read (the sender's stored user, the
// path recorded for its file) differ, and otherwise the earlier result is brought up to date
// with the parts that need no file (read state, reply quote).
class TelegramConvertedMessages {
public:
  // The converted window, oldest first; messages that cannot be converted are left out. Only
  // the given messages stay remembered for the chat.
  // The generations say whether anything besides the raw objects changed since a message was
  // last checked (see TelegramSessionState); they are read at the start and again after each
  // conversion, the one step that can move them on.
  using Generations = std::function<std::pair<quint64, quint64>()>;
  QList<Message> convertWindow(const QString &chatID, const QList<QJsonObject> &window,
                               const TelegramMessageConverter &converter,
                               const Generations &generations);
  void forgetChat(const QString &chatID);
  // Something only this message shows changed (its file arrived, its quote was fetched): it is
  // checked again at the next publication, the rest of the chat is not.
  void forgetMessage(const QString &chatID, qint64 messageID);
  // The messages of the window that the next publication must look at again (every one but
  // those unchanged since their last check).
  QList<QJsonObject> uncheckedMessages(const QString &chatID, const QList<QJsonObject> &window,
                                       std::pair<quint64, quint64> generations) const;

  // Which chats' converted windows read which stored users.
  const TelegramUserReaders &userReaders() const { return userReaders_; }

  // How many messages were converted in full, for tests and benchmarks.
  qint64 conversionCount() const { return conversionCount_; }

private:
  struct Entry {
    qint64 id = 0;
    QJsonObject raw;
    TelegramMessageConverter::Sources sources;
    TelegramMessageConverter::UsersRead users;
    Message message;
    std::pair<quint64, quint64> generations;
    // In the new window: set by the running convertWindow(), which drops the others.
    bool taken = false;
  };
  using Entries = QList<Entry>;
  // The entry made from an object equal to raw (at -1 when none is), and raw's id.
  struct Match {
    qsizetype at = -1;
    std::optional<qint64> id;
  };
  static Match match(const Entries &entries, const QJsonObject &raw, qsizetype &next);

  // A window holds a handful of messages: a list searched by id beats a hash here.
  QHash<QString, Entries> chats_;
  TelegramUserReaders userReaders_;
  qint64 conversionCount_ = 0;
};
