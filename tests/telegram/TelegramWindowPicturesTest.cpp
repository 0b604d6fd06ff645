#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "support/TestSupport.h"
#include "support/telegram/ScriptedTdjson.h"
#include "support/telegram/SessionStart.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/TelegramSession.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Pictures reach whatever shows them through the scripted stand-in TDLib: a file shown by several
// messages, a chat's changed or removed photo, a user's removed profile photo.

namespace {

constexpr qint64 picturesPeer = 42;

QJsonObject picturesFile(qint64 id, const QString &path = {}) {
  const bool completed = !path.isEmpty();
  return QJsonObject{{"@type", "file"},
                     {"id", id},
                     {"size", 5},
                     {"expected_size", 5},
                     {"local", QJsonObject{{"@type", "localFile"},
                                           {"path", path},
                                           {"can_be_downloaded", true},
                                           {"is_downloading_active", !completed},
                                           {"is_downloading_completed", completed}}}};
}

QJsonObject picturesChat(qint64 id, const QJsonValue &photo = QJsonValue::Undefined) {
  QJsonObject chat{{"@type", "chat"},
                   {"id", id},
                   {"type", QJsonObject{{"@type", "chatTypePrivate"}, {"user_id", picturesPeer}}},
                   {"title", QStringLiteral("Chat %1").arg(id)},
                   {"positions", QJsonArray{}},
                   {"unread_count", 0}};
  if (!photo.isUndefined())
    chat.insert("photo", photo);
  return schemaChecked({{"@type", "updateNewChat"}, {"chat", chat}});
}

QJsonObject picturesPhotoInfo(const QJsonObject &small) {
  return {{"@type", "chatPhotoInfo"}, {"small", small}, {"big", small}, {"has_animation", false}};
}

QJsonObject picturesSticker(qint64 chatID, qint64 messageID, const QJsonObject &file,
                            qint64 date = 0) {
  const QJsonObject sticker{{"@type", "sticker"},
                            {"id", 500},
                            {"set_id", 0},
                            {"width", 512},
                            {"height", 512},
                            {"emoji", "🙂"},
                            {"format", QJsonObject{{"@type", "stickerFormatWebp"}}},
                            {"sticker", file}};
  return schemaChecked(
      {{"@type", "updateNewMessage"},
       {"message", QJsonObject{{"@type", "message"},
                               {"id", messageID},
                               {"sender_id", QJsonObject{{"@type", "messageSenderUser"},
                                                         {"user_id", picturesPeer}}},
                               {"chat_id", chatID},
                               {"is_outgoing", false},
                               {"date", date ? date : 1700000000 + messageID},
                               {"content", QJsonObject{{"@type", "messageSticker"},
                                                       {"sticker", sticker},
                                                       {"is_premium", false}}}}}});
}

QJsonObject picturesUser(const QJsonValue &profilePhoto = QJsonValue::Undefined) {
  QJsonObject user{
      {"@type", "user"}, {"id", picturesPeer}, {"first_name", "Ada"}, {"last_name", ""}};
  if (!profilePhoto.isUndefined())
    user.insert("profile_photo", profilePhoto);
  return schemaChecked({{"@type", "updateUser"}, {"user", user}});
}

QJsonObject picturesUpdateFile(const QJsonObject &file) {
  return schemaChecked({{"@type", "updateFile"}, {"file", file}});
}

// A session on the scripted TDLib, with pictures on disk to point files at.
struct PicturesFixture {
  ScriptedTdjson tdlib;
  QTemporaryDir folder;
  testsupport::TempPreferences preferences;
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  TelegramSession session;

  PicturesFixture() {
    session.setLibraryFolder(ScriptedTdjson::folder());
    session.setAlertServices(&sounds, &notifications);
  }
  QString picture(const QString &name) {
    const QString path = folder.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("bytes");
    return path;
  }
  void start() {
    ASSERT_TRUE(startAndOpen(session, 94575, QStringLiteral("0123456789abcdef0123456789abcdef")));
  }
  // Chat 1 with two stickers whose files are still to come: message 10 shows file 7, 11 file 8.
  void startWithTwoStickers() {
    tdlib.queue(picturesChat(1));
    tdlib.queue(picturesSticker(1, 10, picturesFile(7)));
    tdlib.queue(picturesSticker(1, 11, picturesFile(8)));
    start();
  }
  const TelegramMediaOwners &owners() const { return session.state().messageMediaOwners; }
  // Hands over what is queued as the receive loop would.
  void deliver(const QJsonObject &object) {
    tdlib.queue(object);
    session.drain();
  }
  std::optional<QString> mediaPath(const QString &chatID, const QString &messageID) const {
    for (const Message &message : session.messagesByChat().value(chatID)) {
      if (message.id == messageID)
        return message.mediaPath;
    }
    return QStringLiteral("(no such message)");
  }
  std::optional<QString> chatAvatar(const QString &chatID) const {
    for (const Chat &chat : session.chats()) {
      if (chat.id == chatID)
        return chat.avatarPath;
    }
    return QStringLiteral("(no such chat)");
  }
};

} // namespace

// A sticker sent twice in one chat and once in another: one download fills all three messages.
// Deleted messages let go of the file.
TEST(TelegramWindowPictures, OneFileFillsEveryMessageThatShowsIt) {
  PicturesFixture f;
  f.tdlib.queue(picturesChat(1));
  f.tdlib.queue(picturesChat(2));
  f.tdlib.queue(picturesSticker(1, 10, picturesFile(7)));
  f.tdlib.queue(picturesSticker(1, 11, picturesFile(7)));
  f.tdlib.queue(picturesSticker(2, 20, picturesFile(7)));
  f.start();
  ASSERT_EQ(f.mediaPath("1", "10"), std::nullopt);
  ASSERT_EQ(f.mediaPath("2", "20"), std::nullopt);

  const QString path = f.picture("sticker.webp");
  f.deliver(picturesUpdateFile(picturesFile(7, path)));
  EXPECT_EQ(f.mediaPath("1", "10"), path);
  EXPECT_EQ(f.mediaPath("1", "11"), path);
  EXPECT_EQ(f.mediaPath("2", "20"), path);

  EXPECT_EQ(f.session.state().messageMediaOwners.owners(7).size(), 3);
  f.deliver(schemaChecked({{"@type", "updateDeleteMessages"},
                           {"chat_id", 1},
                           {"message_ids", QJsonArray{10, 11}},
                           {"is_permanent", true},
                           {"from_cache", false}}));
  EXPECT_EQ(f.session.state().messageMediaOwners.owners(7),
            (QList<TelegramMediaOwner>{{"2", "20"}}));
  f.deliver(schemaChecked({{"@type", "updateDeleteMessages"},
                           {"chat_id", 2},
                           {"message_ids", QJsonArray{20}},
                           {"is_permanent", true},
                           {"from_cache", false}}));
  EXPECT_EQ(f.session.state().messageMediaOwners.fileCount(), 0);
}

// A message pushed out of the chat's window by newer ones lets go of its file, one at a time as
// the window moves on.
TEST(TelegramWindowPictures, AMessageLeavingTheWindowLetsGoOfItsFile) {
  PicturesFixture f;
  f.startWithTwoStickers();
  ASSERT_EQ(f.owners().owners(7).size(), 1);
  ASSERT_EQ(f.owners().owners(8).size(), 1);

  // The window holds 15 messages: 14 newer ones push out the oldest.
  for (qint64 id = 100; id < 114; ++id)
    f.tdlib.queue(picturesSticker(1, id, picturesFile(9)));
  f.session.drain();
  EXPECT_TRUE(f.owners().owners(7).isEmpty());
  EXPECT_EQ(f.owners().owners(8), (QList<TelegramMediaOwner>{{"1", "11"}}));
  f.deliver(picturesSticker(1, 114, picturesFile(9)));
  EXPECT_TRUE(f.owners().owners(8).isEmpty());
  EXPECT_EQ(f.owners().owners(9).size(), 15);
  EXPECT_EQ(f.owners().fileCount(), 1);
}

// A message that moves within the window (stored again with an earlier date) still waits for its
// file.
TEST(TelegramWindowPictures, AMessageMovingWithinTheWindowKeepsItsFile) {
  PicturesFixture f;
  f.startWithTwoStickers();
  f.deliver(picturesSticker(1, 11, picturesFile(8), 1600000000));
  ASSERT_EQ(f.session.messagesByChat().value("1").value(0).id, "11");
  EXPECT_EQ(f.owners().owners(7), (QList<TelegramMediaOwner>{{"1", "10"}}));
  EXPECT_EQ(f.owners().owners(8), (QList<TelegramMediaOwner>{{"1", "11"}}));
}

// A new photo shows once its file is on disk, the old one until then; a removed photo goes at once.
TEST(TelegramWindowPictures, AChatsPhotoChangesAndGoes) {
  PicturesFixture f;
  const QString first = f.picture("first.jpg");
  f.tdlib.queue(picturesChat(1, picturesPhotoInfo(picturesFile(8, first))));
  f.start();
  ASSERT_EQ(f.chatAvatar("1"), first);

  f.deliver(schemaChecked({{"@type", "updateChatPhoto"},
                           {"chat_id", 1},
                           {"photo", picturesPhotoInfo(picturesFile(9))}}));
  EXPECT_EQ(f.chatAvatar("1"), first);
  EXPECT_EQ(f.tdlib.sentRequests().last().value("@type"), "downloadFile");
  EXPECT_EQ(f.tdlib.sentRequests().last().value("file_id"), 9);
  const QString second = f.picture("second.jpg");
  f.deliver(picturesUpdateFile(picturesFile(9, second)));
  EXPECT_EQ(f.chatAvatar("1"), second);

  const QString third = f.picture("third.jpg");
  f.deliver(schemaChecked({{"@type", "updateChatPhoto"},
                           {"chat_id", 1},
                           {"photo", picturesPhotoInfo(picturesFile(10, third))}}));
  EXPECT_EQ(f.chatAvatar("1"), third) << "a photo already on disk shows at once";

  // Removed while a newer photo was still downloading: the late file brings nothing back.
  f.deliver(schemaChecked({{"@type", "updateChatPhoto"},
                           {"chat_id", 1},
                           {"photo", picturesPhotoInfo(picturesFile(12))}}));
  f.deliver(schemaChecked({{"@type", "updateChatPhoto"}, {"chat_id", 1}}));
  EXPECT_EQ(f.chatAvatar("1"), std::nullopt);
  f.deliver(picturesUpdateFile(picturesFile(12, f.picture("late.jpg"))));
  EXPECT_EQ(f.chatAvatar("1"), std::nullopt);
  // A chat not listed is left alone.
  const QList<Chat> before = f.session.chats();
  f.deliver(schemaChecked({{"@type", "updateChatPhoto"}, {"chat_id", 99}}));
  EXPECT_EQ(f.session.chats(), before);
}

// Chats with the same photo share its file: its arrival fills every chat still waiting for it,
// and not one whose photo went meanwhile.
TEST(TelegramWindowPictures, OnePhotoFillsEveryChatThatShowsIt) {
  PicturesFixture f;
  for (const qint64 chatID : {1, 2, 3})
    f.tdlib.queue(picturesChat(chatID, picturesPhotoInfo(picturesFile(8))));
  f.start();
  ASSERT_EQ(f.chatAvatar("1"), std::nullopt);
  f.deliver(schemaChecked({{"@type", "updateChatPhoto"}, {"chat_id", 3}}));

  const QString path = f.picture("shared.jpg");
  f.deliver(picturesUpdateFile(picturesFile(8, path)));
  EXPECT_EQ(f.chatAvatar("1"), path);
  EXPECT_EQ(f.chatAvatar("2"), path);
  EXPECT_EQ(f.chatAvatar("3"), std::nullopt);
}

// The sender's face on every message follows the user's profile photo, removal included.
TEST(TelegramWindowPictures, AUsersRemovedPhotoLeavesEveryMessage) {
  PicturesFixture f;
  const auto profilePhoto = [](const QJsonObject &file) {
    return QJsonObject{{"@type", "profilePhoto"}, {"id", "1"},
                       {"small", file},           {"big", file},
                       {"has_animation", false},  {"is_personal", false}};
  };
  const QString face = f.picture("ada.jpg");
  f.tdlib.queue(picturesUser(profilePhoto(picturesFile(11, face))));
  f.tdlib.queue(picturesChat(1));
  f.tdlib.queue(picturesChat(2));
  f.tdlib.queue(picturesSticker(1, 10, picturesFile(7)));
  f.tdlib.queue(picturesSticker(2, 20, picturesFile(7)));
  f.start();
  const auto senderFaces = [&f] {
    QList<std::optional<QString>> faces;
    for (const QString chatID : {"1", "2"})
      faces << f.session.messagesByChat().value(chatID).value(0).sender.avatarPath;
    return faces;
  };
  ASSERT_EQ(senderFaces(), (QList<std::optional<QString>>{face, face}));

  // A newer photo still downloading, then none: the late file brings nothing back.
  f.deliver(picturesUser(profilePhoto(picturesFile(12))));
  f.deliver(picturesUser());
  f.deliver(picturesUpdateFile(picturesFile(12, f.picture("late.jpg"))));
  EXPECT_EQ(f.session.state().telegramUsers.value(picturesPeer).avatarPath, std::nullopt);
  EXPECT_TRUE(testsupport::waitUntil([&] {
    return senderFaces() == QList<std::optional<QString>>{std::nullopt, std::nullopt};
  }));
}

// A message that comes to show another file lets go of the first; a forgotten chat lets go of
// all its messages' files and no other chat's.
TEST(TelegramMediaOwners, AMessageHoldsOneFileAndAForgottenChatNone) {
  TelegramMediaOwners owners;
  owners.add(7, {"1", "10"});
  owners.add(7, {"1", "10"});
  owners.add(7, {"2", "20"});
  owners.add(8, {"1", "11"});
  EXPECT_EQ(owners.owners(7), (QList<TelegramMediaOwner>{{"1", "10"}, {"2", "20"}}));

  owners.add(9, {"1", "10"});
  EXPECT_EQ(owners.owners(7), (QList<TelegramMediaOwner>{{"2", "20"}}));
  EXPECT_EQ(owners.owners(9), (QList<TelegramMediaOwner>{{"1", "10"}}));

  owners.forgetChat("1");
  EXPECT_EQ(owners.fileCount(), 1);
  EXPECT_EQ(owners.owners(7), (QList<TelegramMediaOwner>{{"2", "20"}}));
  owners.forgetMessage("2", "20");
  owners.forgetMessage("2", "20");
  EXPECT_EQ(owners.fileCount(), 0);
}
