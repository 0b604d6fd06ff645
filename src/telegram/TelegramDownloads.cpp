/*
 * Finished TDLib files are turned here into paths that chats, users, messages and stickers can
 * show, and the document fetches a user waits for are run. A completed file goes through
 * applyDownloadedFile(), which looks its id up in the owner tables of the shared session state and
 * has the affected chats and messages refreshed. A document fetch is entered in documentDownloads
 * under a fresh token before its request is sent. From then on the reply and the timer compete for
 * that entry, and the one that removes it calls the completion.
 */
#include "telegram/TelegramDownloads.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSessionHelpers.h"
#include "telegram/TelegramStickers.h"
#include "telegram/TelegramUsers.h"

#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace {

std::shared_ptr<QTimer> makeDocumentFetchTimer() {
  // Deleted later, never at once: the last copy may go inside the timer's own timeout.
  return std::shared_ptr<QTimer>(new QTimer, [](QTimer *timer) {
    // A released timer lives on until the event loop deletes it; stopping it first keeps a timeout
    // from firing in that gap.
    timer->stop();
    timer->deleteLater();
  });
}

DocumentSaveError documentFetchError(const char *sentence) {
  return DocumentSaveError{QString::fromLatin1(sentence)};
}

} // namespace

TelegramDownloads::TelegramDownloads(TelegramSession &session, TelegramSessionState &state,
                                     TelegramChatList &chatList, TelegramUsers &users,
                                     TelegramHistory &history, TelegramStickers &stickers)
    : session_(session), state_(state), chatList_(chatList), users_(users), history_(history),
      stickers_(stickers) {}

// Progress reports pass through here as well as finished downloads: without a completed path
// nothing is applied.
void TelegramDownloads::applyDownloadedFile(const QJsonObject &file) {
  const auto fileID = TdlibValues::integer(file.value(QLatin1String("id")));
  const std::optional<QString> path = TelegramSessionHelpers::completedPath(file);
  if (!fileID || !path) {
    return;
  }
  // A file may be several things at once (an avatar that is also a sticker preview).
  applyChatAvatar(*fileID, *path);
  applyUserAvatar(*fileID, *path);
  applyMessageMedia(*fileID, *path);
  applyStickerPreview(*fileID, *path);
}

void TelegramDownloads::handleUpdateFile(const QJsonObject &update) {
  applyDownloadedFile(update.value(QLatin1String("file")).toObject());
}

void TelegramDownloads::applyChatAvatar(qint64 fileID, const QString &path) {
  // Chats with the same photo share its file.
  for (const TelegramChatID &owner : state_.chatAvatarOwners.owners(fileID))
    chatList_.updateChat(owner, [&path](Chat &chat) { chat.avatarPath = path; });
}

void TelegramDownloads::applyUserAvatar(qint64 fileID, const QString &path) {
  // Users with the same photo share its file.
  for (const TelegramUserID owner : state_.userAvatarOwners.owners(fileID)) {
    // An owner entry is just an id, so a user missing from the table is skipped and the other
    // owners are still served.
    const auto user = state_.telegramUsers.find(owner);
    if (user == state_.telegramUsers.end())
      continue;
    // The path is in place before the change is announced and the republish is queued, so the
    // conversion that follows reads the new avatar.
    user->avatarPath = path;
    state_.userConversionInputsChanged(owner);
    // Every message carries its sender: the chats that show the user take the new avatar, once
    // per event-loop turn.
    users_.republishMessagesOfSoon(owner);
  }
}

void TelegramDownloads::applyMessageMedia(qint64 fileID, const QString &path) {
  TelegramSessionState &state = state_;
  // The same file may be shown by several messages, of one chat or of many.
  QList<QString> chatIDs;
  for (const TelegramMediaOwner &media : state.messageMediaOwners.owners(fileID)) {
    // The key joins chat and message: message 42 of chat -100 is stored under "-100:42".
    state.messageMediaPaths.insert(media.chatID + QLatin1Char(':') + media.messageID, path);
    // The message was converted without this path, so its cached conversion has to go before the
    // chat is published again.
    state.convertedMessages.forgetMessage(media.chatID, media.messageID.toLongLong());
    if (!chatIDs.contains(media.chatID))
      chatIDs.append(media.chatID);
  }
  // Publishing waits until the owners are walked: it may release entries of messageMediaOwners,
  // and a chat showing the file in three messages needs one publication, not three.
  for (const QString &chatID : std::as_const(chatIDs))
    history_.publishMessages(chatID);
}

void TelegramDownloads::applyStickerPreview(qint64 fileID, const QString &path) {
  // Taking the entry out means that a second report of the same completed file adds no sticker
  // twice.
  const QList<StickerChoice> waiting = state_.pendingRecentStickers.take(fileID);
  for (StickerChoice choice : waiting) {
    choice.path = path;
    stickers_.addRecentSticker(choice);
  }
}

void TelegramDownloads::downloadDocument(const Message &message, const QString &chatID,
                                         const DocumentSaver::LoadCompletion &completion) {
  // A remembered path is not enough, since the file may have been deleted from the disk; in that
  // case it is fetched again.
  if (message.documentPath && QFileInfo(*message.documentPath).isFile()) {
    completion(*message.documentPath);
    return;
  }
  TelegramSessionState &state = state_;
  const auto fileID = state.documentFileIDs.constFind(chatID + QLatin1Char(':') + message.id);
  if (fileID == state.documentFileIDs.cend()) {
    completion(documentFetchError(unavailableError));
    return;
  }
  // A request sender in the state lets the fetch go ahead even while the session is not ready.
  if (!session_.isReady() && !state.requestSender) {
    completion(documentFetchError(notConnectedError));
    return;
  }
  // The token belongs to the fetch, not to the file, so two fetches of one document keep separate
  // completions and time-outs.
  const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const qint64 documentFileID = *fileID;
  // The entry exists before the request leaves, so even an immediate reply finds it.
  startDocumentTimeout(token, completion);
  // Offset 0 with limit 0 asks for the whole file, and a synchronous download is answered when it
  // ends, so that one reply settles the fetch.
  session_.send(QStringLiteral("downloadFile"),
                {{QStringLiteral("file_id"), documentFileID},
                 {QStringLiteral("priority"), documentPriority},
                 {QStringLiteral("offset"), 0},
                 {QStringLiteral("limit"), 0},
                 {QStringLiteral("synchronous"), true},
                 {QStringLiteral("@extra"), QJsonObject{{QLatin1String(documentSaveKey), token}}}});
}

void TelegramDownloads::startDocumentTimeout(const QString &token,
                                             DocumentSaver::LoadCompletion completion) {
  std::shared_ptr<QTimer> timer = makeDocumentFetchTimer();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QPointer<TelegramSession> session(&session_);
  // The lambda captures the token and not the shared timer: a timer that owned itself through its
  // own connection would never be released.
  QObject::connect(timer.get(), &QTimer::timeout, [this, session, token] {
    if (!session) {
      return;
    }
    // Removing the entry first is what keeps a late reply from completing it again.
    QHash<QString, DocumentDownload> &downloads = state_.documentDownloads;
    const auto entry = downloads.find(token);
    if (entry == downloads.end()) {
      return;
    }
    // The copy keeps the completion and the timer alive after the erase, while this very timeout
    // is still running.
    const DocumentDownload download = *entry;
    downloads.erase(entry);
    download.completion(documentFetchError(timedOutError));
  });
  // The timeout comes from the event loop, so the entry inserted below is present before it can
  // fire, even with an interval of 0.
  timer->start(state_.documentFetchTimeoutInterval);
  state_.documentDownloads.insert(token, DocumentDownload{std::move(completion), timer});
}

bool TelegramDownloads::resolveDocumentSave(const QJsonObject &object) {
  const QJsonValue tokenValue =
      object.value(QLatin1String("@extra")).toObject().value(QLatin1String(documentSaveKey));
  if (!tokenValue.isString()) {
    return false;
  }
  QHash<QString, DocumentDownload> &downloads = state_.documentDownloads;
  const auto entry = downloads.find(tokenValue.toString());
  // A token without an entry, such as that of a reply after the time-out, is not consumed here;
  // the object goes on to the dispatcher's next steps.
  if (entry == downloads.end()) {
    return false;
  }
  const DocumentDownload download = *entry;
  downloads.erase(entry);
  // The local copy keeps the timer alive until this method returns, so erasing the entry alone
  // would not stop it.
  download.timeout->stop();

  const std::optional<QString> path = TelegramSessionHelpers::completedPath(object);
  // The path is applied before the completion runs, so the shared state already knows the file
  // when the caller continues.
  if (TdlibValues::typeOf(object) == QLatin1String("file") && path) {
    applyDownloadedFile(object);
    download.completion(*path);
    return true;
  }
  // A "file" reply without a completed path also ends up here; having no message, it gets the
  // general failure sentence.
  const QJsonValue message = object.value(QLatin1String("message"));
  // TDLib's internal errors are for the program: the user reads the plain sentence instead.
  if (message.isString() && !isInternalError(object)) {
    download.completion(DocumentSaveError{message.toString()});
  } else {
    download.completion(documentFetchError(failedError));
  }
  return true;
}

bool TelegramDownloads::isInternalError(const QJsonObject &object) {
  return TdlibValues::isSilentError(object);
}
