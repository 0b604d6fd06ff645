#pragma once

#include "core/ChatModel.h"
#include "core/DocumentSaver.h"
#include "telegram/TdlibValues.h"

#include <QJsonObject>
#include <QString>

class TelegramChatList;
class TelegramHistory;
class TelegramSession;
class TelegramStickers;
class TelegramUsers;
struct TelegramSessionState;

// What the session does when a file reaches the disk (chat and user avatars, message media and
// documents, sticker previews), and the one download a user waits for: fetching a document so
// that it can be saved elsewhere.
class TelegramDownloads {
public:
  // A fetch the user waits for goes ahead of the background downloads and ends with its reply.
  static constexpr int documentPriority = 32;
  // The "@extra" member that ties a reply to its document fetch.
  static constexpr auto documentSaveKey = "document_save";
  // TDLib's code for an error meant for the program only; its text is never shown.
  static constexpr int internalErrorCode = TdlibValues::silentErrorCode;

  static constexpr auto unavailableError =
      "This attachment is no longer available. Reopen the conversation and try again.";
  static constexpr auto notConnectedError = "Connect to Telegram before downloading this file.";
  static constexpr auto timedOutError =
      "The download timed out. Check your connection and try again.";
  static constexpr auto failedError = "The file could not be downloaded. Please try again.";

  // A completed file goes to the chats in chatList, the users' faces in users, the messages in
  // history and the sticker previews in stickers that wait for it.
  TelegramDownloads(TelegramSession &session, TelegramSessionState &state,
                    TelegramChatList &chatList, TelegramUsers &users, TelegramHistory &history,
                    TelegramStickers &stickers);

  // Takes a TDLib "file" object: fills the path into whatever waits for a completed file.
  void applyDownloadedFile(const QJsonObject &file);
  // Takes an "updateFile" update.
  void handleUpdateFile(const QJsonObject &update);
  // Completes at once when the outcome is known, otherwise on the reply or the time-out. The
  // completion is never called if the session goes away first.
  void downloadDocument(const Message &message, const QString &chatID,
                        const DocumentSaver::LoadCompletion &completion);
  // The dispatcher's first step for every received object: true when the object answered a
  // running document fetch and must go no further.
  bool resolveDocumentSave(const QJsonObject &object);
  // An error TDLib means for the program only; such an error is neither shown nor sounded.
  static bool isInternalError(const QJsonObject &object);

private:
  void applyChatAvatar(qint64 fileID, const QString &path);
  void applyUserAvatar(qint64 fileID, const QString &path);
  void applyMessageMedia(qint64 fileID, const QString &path);
  void applyStickerPreview(qint64 fileID, const QString &path);
  void startDocumentTimeout(const QString &token, DocumentSaver::LoadCompletion completion);

  TelegramSession &session_;
  TelegramSessionState &state_;
  TelegramChatList &chatList_;
  TelegramUsers &users_;
  TelegramHistory &history_;
  TelegramStickers &stickers_;
};
