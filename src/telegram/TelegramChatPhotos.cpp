#include "telegram/TelegramChatPhotos.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramSession.h"

namespace {

const QString chatPhotosChatIDKey = QStringLiteral("chat_id");
const QString chatPhotosPhotoKey = QStringLiteral("photo");
const QString chatPhotosSmallKey = QStringLiteral("small");
const QString chatPhotosFileIDKey = QStringLiteral("id");

} // namespace

std::optional<QString>
TelegramChatPhotos::prepareChatAvatar(const std::optional<QJsonObject> &photo,
                                      const QString &chatID) {
  TelegramAvatarOwners<TelegramChatID> &owners = session_.state().chatAvatarOwners;
  if (!photo || photo->isEmpty())
    return std::nullopt;
  const std::optional<QJsonObject> small = TdlibValues::object(photo->value(chatPhotosSmallKey));
  if (!small)
    return std::nullopt;
  if (auto path = TelegramSession::completedPath(*small)) {
    owners.remove(chatID);
    return path;
  }
  const std::optional<qint64> fileID = TdlibValues::integer(small->value(chatPhotosFileIDKey));
  if (!fileID)
    return std::nullopt;
  owners.insert(*fileID, chatID);
  session_.downloadFile(*fileID);
  return std::nullopt;
}

void TelegramChatPhotos::handleUpdateChatPhoto(const QJsonObject &update) {
  const std::optional<qint64> chatID = TdlibValues::integer(update.value(chatPhotosChatIDKey));
  if (!chatID)
    return;
  const QString key = QString::number(*chatID);
  // TDLib leaves the member out (or null) when the chat has no photo any more.
  const std::optional<QJsonObject> photo = TdlibValues::object(update.value(chatPhotosPhotoKey));
  if (!photo) {
    session_.state().chatAvatarOwners.remove(key);
    session_.updateChat(key, [](Chat &chat) { chat.avatarPath = std::nullopt; });
    return;
  }
  if (std::optional<QString> path = prepareChatAvatar(photo, key))
    session_.updateChat(key, [&path](Chat &chat) { chat.avatarPath = path; });
}
