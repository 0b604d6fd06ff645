#pragma once

// The file a Telegram message shows (photo, sticker, video, animation, voice, audio) or carries
// (a document): finds its TDLib file object, takes its path once it is on disk, and otherwise
// records which message waits for it and asks for it in the background, when it is small enough.

#include "core/ChatModel.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

struct TelegramSessionState;

class TelegramMessageMedia {
public:
  // Files above this size are never fetched unasked: anyone in a group could otherwise fill the
  // disk by posting them. A larger document is fetched when the user saves it.
  static constexpr qint64 automaticDownloadLimit = 10 * 1024 * 1024;

  struct Media {
    std::optional<QString> path;
    std::optional<MessageMediaKind> kind;
    bool operator==(const Media &) const = default;
  };
  struct Document {
    std::optional<QString> path;
    std::optional<QString> name;
    bool operator==(const Document &) const = default;
  };

  using DownloadFunction = std::function<void(qint64 fileID)>;

  TelegramMessageMedia(TelegramSessionState &state, DownloadFunction downloadFile);

  Media prepareMessageMedia(const QJsonObject &content, const QString &chatID,
                            const QString &messageID);
  Document prepareMessageDocument(const QJsonObject &content, const QString &chatID,
                                  const QString &messageID);

  // The key of a message's file in the state's path and file-id records.
  static QString mediaKey(const QString &chatID, const QString &messageID);
  static bool isImageDocument(const QJsonObject &document);
  // The "photo" file of the largest usable size of a TDLib "photo" object.
  static std::optional<QJsonObject> chosenPhotoFile(const QJsonObject &photo);
  // A file whose size (else expected size) is known and within the automatic limit.
  static bool downloadsAutomatically(const QJsonObject &file);

private:
  // The path of a message's file under its media key, or none after asking for the file.
  std::optional<QString> filePath(const QJsonObject &file, const QString &chatID,
                                  const QString &messageID);

  TelegramSessionState &state_;
  DownloadFunction downloadFile_;
};
