/*
 * Turns a chat's photo object into a picture path, using the avatar-owner record in the session
 * state and a download callback. A photo update takes the same route, then writes the outcome into
 * the stored chat.
 */
#include "telegram/TelegramChatPhotos.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramSessionHelpers.h"
#include "telegram/TelegramSessionState.h"

namespace {

const QString chatPhotosChatIDKey = QStringLiteral("chat_id");
const QString chatPhotosPhotoKey = QStringLiteral("photo");

} // namespace

std::optional<QString>
TelegramChatPhotos::prepareChatAvatar(const std::optional<QJsonObject> &photo,
                                      const QString &chatID) {
  return state_.chatAvatarOwners.prepare(photo, chatID,
                                         [this](qint64 fileID) { helpers_.downloadFile(fileID); });
}

void TelegramChatPhotos::handleUpdateChatPhoto(const QJsonObject &update) {
  const std::optional<qint64> chatID = TdlibValues::integer(update.value(chatPhotosChatIDKey));
  if (!chatID)
    return;
  const QString key = QString::number(*chatID);
  // TDLib leaves the member out (or null) when the chat has no photo any more.
  const std::optional<QJsonObject> photo = TdlibValues::object(update.value(chatPhotosPhotoKey));
  const std::optional<QString> path = prepareChatAvatar(photo, key);
  // A photo whose path is not known yet skips this, so the chat keeps its present picture
  // meanwhile.
  if (!photo || path)
    chatList_.updateChat(key, [&path](Chat &chat) { chat.avatarPath = path; });
}
