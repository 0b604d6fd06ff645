#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

class TelegramChatList;
class TelegramSessionHelpers;
struct TelegramSessionState;

// A chat's picture: the path a chat object's photo shows (asking TDLib for a file not yet on
// disk) and "updateChatPhoto", which changes or removes it.
class TelegramChatPhotos {
public:
  // Downloads through helpers; a chat's new picture reaches it through chatList.
  TelegramChatPhotos(TelegramSessionState &state, TelegramSessionHelpers &helpers,
                     TelegramChatList &chatList)
      : state_(state), helpers_(helpers), chatList_(chatList) {}

  // The small photo's path when it is on disk; otherwise its download is started and the chat
  // takes the path when the file arrives.
  std::optional<QString> prepareChatAvatar(const std::optional<QJsonObject> &photo,
                                           const QString &chatID);
  // A new photo shows once its file is on disk (the old one until then); a removed one at once.
  void handleUpdateChatPhoto(const QJsonObject &update);

private:
  TelegramSessionState &state_;
  TelegramSessionHelpers &helpers_;
  TelegramChatList &chatList_;
};
