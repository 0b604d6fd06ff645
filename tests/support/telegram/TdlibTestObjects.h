#pragma once

#include "support/telegram/TdlibRequestShape.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// TDLib objects several tests hand over, written to the pinned schema and checked against it.

// An incoming text message "hi" from a user, in the chat with the given decimal id.
inline QJsonObject incomingTextMessage(qint64 id, qint64 senderID, const QString &chatID) {
  return schemaChecked(
      {{"@type", "message"},
       {"id", id},
       {"sender_id", QJsonObject{{"@type", "messageSenderUser"}, {"user_id", senderID}}},
       {"chat_id", chatID.toLongLong()},
       {"is_outgoing", false},
       {"date", 1700000000},
       {"content", QJsonObject{{"@type", "messageText"},
                               {"text", QJsonObject{{"@type", "formattedText"},
                                                    {"text", "hi"},
                                                    {"entities", QJsonArray{}}}}}}});
}
