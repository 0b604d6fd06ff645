#pragma once

// A session state with a converter over it, recording the background downloads it asks for.

#include "support/telegram/TdlibSchema.h"
#include "telegram/TelegramMessageConverter.h"
#include "telegram/TelegramMessageMedia.h"
#include "telegram/TelegramSessionState.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace conversiontest {

inline QJsonObject json(const char *text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return document.object();
}

// A TDLib "message" of chat 100 with the given content and extra members.
inline QJsonObject message(qint64 id, const QJsonObject &content, QJsonObject members = {}) {
  members.insert(u"@type"_qs, u"message"_qs);
  members.insert(u"id"_qs, id);
  if (!members.contains(u"chat_id"_qs))
    members.insert(u"chat_id"_qs, 100);
  if (!members.contains(u"sender_id"_qs))
    members.insert(u"sender_id"_qs,
                   QJsonObject{{u"@type"_qs, u"messageSenderUser"_qs}, {u"user_id"_qs, 7}});
  members.insert(u"date"_qs, 1700000000);
  members.insert(u"content"_qs, content);
  return members;
}

inline QJsonObject textContent(const QString &words) {
  return QJsonObject{{u"@type"_qs, u"messageText"_qs},
                     {u"text"_qs, QJsonObject{{u"@type"_qs, u"formattedText"_qs},
                                              {u"text"_qs, words},
                                              {u"entities"_qs, QJsonArray()}}}};
}

// A TDLib "file"; `path` set and `completed` true make it downloaded.
inline QJsonObject file(qint64 id, qint64 size, const QString &path = {}, bool completed = false,
                        bool canBeDownloaded = true) {
  return QJsonObject{{u"@type"_qs, u"file"_qs},
                     {u"id"_qs, id},
                     {u"size"_qs, size},
                     {u"expected_size"_qs, size},
                     {u"local"_qs, QJsonObject{{u"@type"_qs, u"localFile"_qs},
                                               {u"path"_qs, path},
                                               {u"can_be_downloaded"_qs, canBeDownloaded},
                                               {u"is_downloading_completed"_qs, completed}}}};
}

class TelegramConversion : public testing::Test {
protected:
  TelegramSessionState state;
  QList<Chat> chats;
  QList<qint64> downloads;
  TelegramMessageMedia media{state, [this](qint64 fileID) { downloads.append(fileID); }};
  TelegramMessageConverter converter{state, media,
                                     [this]() -> const QList<Chat> & { return chats; }};
  QTemporaryDir dir;

  // A file on disk, as TDLib leaves a finished download.
  QString existingFile(const QString &name) {
    const QString path = dir.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    return path;
  }

  // Converts a message written to TDLib's schema (off-schema shapes go to makeMessage itself).
  Message convert(const QJsonObject &raw) {
    EXPECT_EQ(TdlibSchema::shared().problems(u"message"_qs, raw), QStringList())
        << QJsonDocument(raw).toJson(QJsonDocument::Compact).toStdString();
    const std::optional<Message> converted = converter.makeMessage(raw);
    EXPECT_TRUE(converted.has_value());
    return converted.value_or(Message());
  }
};

} // namespace conversiontest
