// How fast the Telegram session takes in what TDLib reports, along the real path: the text
// td_receive hands out, its JSON parse, and handle() with everything it changes and publishes.
// TDLib is the scripted stand-in libtdjson.so; the stream is what an account with 500 chats,
// 2,000 known users and 20,000 arriving messages brings after sign-in, with ten chats open.
// The stand-in also answers what the session asks (chat lists, contacts, users, history pages,
// replied messages, downloads) the way TDLib would, a tick later.
//
// Every tick is one drain(): at most drainLimit objects, as the receive loop takes them, timed
// in main-thread CPU time. Beside each tick the bare JSON parse of the same texts is timed: the
// ceiling. The work a tick queues for the next event-loop turn is timed on its own.
//
// Goal: one tick stays under 1 ms of main-thread time.
#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "platform/Preferences.h"
#include "support/telegram/ScriptedTdjson.h"
#include "support/telegram/TdlibSchema.h"
#include "telegram/MessageHistoryWindow.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <deque>

namespace {

constexpr int chatCount = 500;
// Chats below this index are private chats with the user of the same index; the rest groups.
constexpr int privateChatCount = 350;
constexpr int userCount = 2000;
constexpr int rosterSize = 300;
constexpr int messageCount = 20000;
constexpr int openChatCount = 10;
// Each chat's history holds this many messages (numbers 1 ..) before the stream starts.
constexpr qint64 storedMessages = 999;
constexpr int avatarFiles = 24;
constexpr qint64 streamStart = 1'765'000'000;
constexpr qint64 myUserID = 5'999'999'999;
constexpr int clientID = 1;
constexpr qint64 photoSize = 96 * 1024;
constexpr qint64 documentSize = 2 * 1024 * 1024;
constexpr int endOfListCode = 404;

qint64 userID(int user) {
  return 6'000'000'000 + user;
}

qint64 chatID(int chat) {
  return chat < privateChatCount ? userID(chat) : -1'000'000'000'000 - chat;
}

// Server message ids step by 2^20.
qint64 messageID(qint64 number) {
  return number << 20;
}

QJsonObject formattedText(const QString &text) {
  return {{"@type", "formattedText"}, {"text", text}, {"entities", QJsonArray{}}};
}

QString sentence(QRandomGenerator &random) {
  static const char *words[] = {"see",   "you",   "at",  "the",  "station", "tomorrow", "morning",
                                "sent",  "those", "new", "plan", "works",   "for",      "me",
                                "lunch", "later", "ok",  "sure", "thanks",  "photos"};
  QString text;
  const int length = 2 + int(random.bounded(14));
  for (int i = 0; i < length; ++i) {
    if (i)
      text += u' ';
    text += QLatin1String(words[random.bounded(int(std::size(words)))]);
  }
  return text;
}

// The TDLib objects of the stream, each a function of what it describes.
class TelegramIngestObjects {
public:
  explicit TelegramIngestObjects(const QString &fileFolder) : fileFolder_(fileFolder) {}

  // A file TDLib knows; with a path it is downloaded, at one of a few real files on disk.
  QJsonObject file(qint64 id, qint64 size, bool downloaded) const {
    const QString path =
        downloaded ? QStringLiteral("%1/file-%2.jpg").arg(fileFolder_).arg(id % avatarFiles)
                   : QString();
    return {{"@type", "file"},
            {"id", id},
            {"size", size},
            {"expected_size", size},
            {"local", QJsonObject{{"@type", "localFile"},
                                  {"path", path},
                                  {"can_be_downloaded", true},
                                  {"can_be_deleted", downloaded},
                                  {"is_downloading_active", !downloaded},
                                  {"is_downloading_completed", downloaded},
                                  {"download_offset", 0},
                                  {"downloaded_prefix_size", downloaded ? size : 0},
                                  {"downloaded_size", downloaded ? size : 0}}},
            {"remote", QJsonObject{{"@type", "remoteFile"},
                                   {"id", QStringLiteral("AgACAgQAAx%1").arg(id)},
                                   {"unique_id", QStringLiteral("AQAD%1").arg(id)},
                                   {"is_uploading_active", false},
                                   {"is_uploading_completed", true},
                                   {"uploaded_size", size}}}};
  }

  QJsonObject user(int index) const {
    QJsonObject object{
        {"@type", "user"},
        {"id", index < 0 ? myUserID : userID(index)},
        {"first_name", QStringLiteral("First%1").arg(index)},
        {"last_name", index % 3 ? QStringLiteral("Last%1").arg(index) : QString()},
        {"usernames",
         QJsonObject{{"@type", "usernames"},
                     {"active_usernames", QJsonArray{QStringLiteral("u%1").arg(index)}},
                     {"disabled_usernames", QJsonArray{}},
                     {"editable_username", QStringLiteral("u%1").arg(index)},
                     {"collectible_usernames", QJsonArray{}}}},
        {"phone_number", QStringLiteral("4477009%1").arg(index, 5, 10, QLatin1Char('0'))},
        {"status", index % 4 == 0 ? status(true) : status(false)},
        {"is_contact", index >= 0 && index < rosterSize},
        {"is_mutual_contact", index >= 0 && index < rosterSize / 2},
        {"is_premium", false},
        {"have_access", true},
        {"type", QJsonObject{{"@type", "userTypeRegular"}}},
        {"language_code", "en"}};
    if (index % 4 == 1)
      object.insert("profile_photo",
                    QJsonObject{{"@type", "profilePhoto"},
                                {"id", QString::number(900'000 + index)},
                                {"small", file(userPhotoFile(index), 12'000, false)},
                                {"big", file(userPhotoFile(index) + 1, 90'000, false)},
                                {"has_animation", false},
                                {"is_personal", false}});
    return object;
  }

  static QJsonObject status(bool online) {
    if (online)
      return {{"@type", "userStatusOnline"}, {"expires", streamStart + 300}};
    return {{"@type", "userStatusOffline"}, {"was_online", streamStart - 3600}};
  }

  // A message of a chat; the stream's own messages are recorded by the stream.
  QJsonObject message(int chat, qint64 number, qint64 date, QRandomGenerator &random) const {
    const bool outgoing = random.bounded(100) < 8;
    const qint64 sender = outgoing                  ? myUserID
                          : chat < privateChatCount ? userID(chat)
                                                    : userID(int(random.bounded(userCount)));
    QJsonObject object{
        {"@type", "message"},
        {"id", messageID(number)},
        {"sender_id", QJsonObject{{"@type", "messageSenderUser"}, {"user_id", sender}}},
        {"chat_id", chatID(chat)},
        {"is_outgoing", outgoing},
        {"is_pinned", false},
        {"is_from_offline", false},
        {"can_be_saved", true},
        {"is_channel_post", false},
        {"contains_unread_mention", false},
        {"date", date},
        {"edit_date", 0},
        {"unread_reactions", QJsonArray{}},
        {"author_signature", ""},
        {"media_album_id", "0"},
        {"content", content(chat, number, random)}};
    if (number > 1 && random.bounded(100) < 10)
      object.insert("reply_to", QJsonObject{{"@type", "messageReplyToMessage"},
                                            {"chat_id", chatID(chat)},
                                            {"message_id",
                                             messageID(number - 1 - random.bounded(number - 1))}});
    return object;
  }

  // What the chat's history held before the stream: one message a minute up to its start.
  QJsonObject storedMessage(int chat, qint64 number) const {
    QRandomGenerator random(quint32(chat * 7919 + number));
    return message(chat, number, streamStart - (storedMessages + 1 - number) * 60 - chat, random);
  }

  QJsonObject chat(int index) const {
    QJsonObject type;
    if (index < privateChatCount)
      type = {{"@type", "chatTypePrivate"}, {"user_id", userID(index)}};
    else
      type = {{"@type", "chatTypeSupergroup"},
              {"supergroup_id", 700'000 + index},
              {"is_channel", index % 5 == 0}};
    const QJsonObject lastMessage = storedMessage(index, storedMessages);
    QJsonObject object{
        {"@type", "chat"},
        {"id", chatID(index)},
        {"type", type},
        {"title", index < privateChatCount ? QStringLiteral("First%1 Last%1").arg(index)
                                           : QStringLiteral("Group %1").arg(index)},
        {"last_message", lastMessage},
        {"positions", QJsonArray{position(index, lastMessage.value("date").toInteger())}},
        {"is_marked_as_unread", index % 37 == 0},
        {"can_be_deleted_only_for_self", index < privateChatCount},
        {"can_be_deleted_for_all_users", index < privateChatCount},
        {"unread_count", index % 7},
        {"last_read_inbox_message_id", messageID(storedMessages - index % 7)},
        {"last_read_outbox_message_id", messageID(storedMessages - 1)},
        {"unread_mention_count", 0},
        {"notification_settings", notificationSettings(index)}};
    if (index % 3 == 0)
      object.insert("photo", QJsonObject{{"@type", "chatPhotoInfo"},
                                         {"small", file(chatPhotoFile(index), 9'000, false)},
                                         {"big", file(chatPhotoFile(index) + 1, 80'000, false)},
                                         {"has_animation", false},
                                         {"is_personal", false}});
    return object;
  }

  // Every 25th chat is archived; the first three of the main list are pinned.
  static QJsonObject position(int chat, qint64 date) {
    const bool archived = chat % 25 == 24;
    return {{"@type", "chatPosition"},
            {"list", QJsonObject{{"@type", archived ? "chatListArchive" : "chatListMain"}}},
            {"order", QString::number(date * 1000 + chat + (chat < 3 ? 1'000'000'000'000'000 : 0))},
            {"is_pinned", chat < 3}};
  }

  // A tenth of the chats are muted; half follow the account's setting for their kind of chat.
  static QJsonObject notificationSettings(int chat) {
    return {{"@type", "chatNotificationSettings"},
            {"use_default_mute_for", chat % 2 == 0},
            {"mute_for", chat % 10 == 1 ? 2'147'483'647 : 0},
            {"use_default_sound", true},
            {"sound_id", "0"},
            {"use_default_show_preview", true},
            {"show_preview", true}};
  }

private:
  // File ids by owner, two each (small and big); message files start above them.
  static qint64 chatPhotoFile(int chat) { return 10 + 2 * chat; }
  static qint64 userPhotoFile(int user) { return 10 + 2 * chatCount + 2 * user; }
  static qint64 messageFile(int chat, qint64 number) {
    return 100'000 + (qint64(chat) * 4'000 + number) * 2;
  }

  QJsonObject content(int chat, qint64 number, QRandomGenerator &random) const {
    const int kind = int(random.bounded(100));
    if (kind < 75)
      return {{"@type", "messageText"}, {"text", formattedText(sentence(random))}};
    const qint64 fileID = messageFile(chat, number);
    if (kind < 90) {
      const auto size = [&](const char *type, int width, int height, qint64 id, qint64 bytes) {
        return QJsonObject{
            {"@type", "photoSize"}, {"type", type},     {"photo", file(id, bytes, false)},
            {"width", width},       {"height", height}, {"progressive_sizes", QJsonArray{}}};
      };
      return {{"@type", "messagePhoto"},
              {"photo",
               QJsonObject{{"@type", "photo"},
                           {"has_stickers", false},
                           {"sizes", QJsonArray{size("m", 320, 240, fileID, photoSize / 8),
                                                size("x", 1280, 960, fileID + 1, photoSize)}}}},
              {"caption", formattedText(random.bounded(2) ? sentence(random) : QString())},
              {"show_caption_above_media", false},
              {"has_spoiler", false},
              {"is_secret", false}};
    }
    return {{"@type", "messageDocument"},
            {"document", QJsonObject{{"@type", "document"},
                                     {"file_name", QStringLiteral("report-%1.pdf").arg(number)},
                                     {"mime_type", "application/pdf"},
                                     {"document", file(fileID, documentSize, false)}}},
            {"caption", formattedText(QString())}};
  }

  QString fileFolder_;
};

// The stream in arrival order, and the stand-in's answers to what the session asks. Answers
// go before the updates still waiting, as TDLib answers within a moment.
class TelegramIngestStream {
public:
  enum Phase { signIn, users, chats, messages, phaseCount };
  static constexpr const char *phaseNames[phaseCount] = {"sign_in", "users", "chats", "messages"};

  explicit TelegramIngestStream(const QString &fileFolder) : objects_(fileFolder) { plan(); }

  bool atEnd() const { return answers_.empty() && updates_.empty(); }
  Phase phase() const { return updates_.empty() ? messages : updates_.front().phase; }
  // The chats the user opens when the messages start arriving.
  static QList<int> openChats() {
    QList<int> open;
    for (int i = 0; i < openChatCount; ++i)
      open.append(i * 31 % chatCount);
    return open;
  }
  bool messagesBegin() const { return phase() == messages && !messagesBegun_; }
  void markMessagesBegun() { messagesBegun_ = true; }

  // The next texts for td_receive, at most count.
  QList<QByteArray> take(int count) {
    QList<QByteArray> batch;
    while (batch.size() < count && !answers_.empty()) {
      batch.append(answers_.front());
      answers_.pop_front();
    }
    while (batch.size() < count && !updates_.empty()) {
      batch.append(updates_.front().text);
      updates_.pop_front();
    }
    return batch;
  }

  void answer(const QStringList &requests) {
    for (const QString &text : requests)
      answer(QJsonDocument::fromJson(text.toUtf8()).object());
  }

  // Classes or members of the stream that the pinned TDLib schema lacks.
  QStringList schemaProblems() const { return schemaProblems_.values(); }

private:
  struct Update {
    QByteArray text;
    Phase phase;
  };

  QByteArray text(QJsonObject object) {
    for (const QString &problem :
         TdlibSchema::shared().problems(object.value("@type").toString(), object))
      schemaProblems_.insert(problem);
    object.insert("@client_id", clientID);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
  }

  void update(Phase phase, const QJsonObject &object) { updates_.push_back({text(object), phase}); }

  void reply(QJsonObject object, const QJsonValue &extra) {
    if (!extra.isUndefined())
      object.insert("@extra", extra);
    answers_.push_back(text(object));
  }

  static QJsonObject authorizationState(const char *state) {
    return {{"@type", "updateAuthorizationState"},
            {"authorization_state", QJsonObject{{"@type", state}}}};
  }

  static QJsonObject connectionState(const char *state) {
    return {{"@type", "updateConnectionState"}, {"state", QJsonObject{{"@type", state}}}};
  }

  void plan() {
    update(signIn, {{"@type", "updateOption"},
                    {"name", "version"},
                    {"value", QJsonObject{{"@type", "optionValueString"}, {"value", "1.8.65"}}}});
    update(signIn, authorizationState("authorizationStateWaitTdlibParameters"));
    update(signIn, connectionState("connectionStateConnecting"));
    update(signIn, authorizationState("authorizationStateReady"));
    update(signIn, connectionState("connectionStateReady"));

    // TDLib tells of every user before a chat or message names it.
    update(users, {{"@type", "updateUser"}, {"user", objects_.user(-1)}});
    for (int user = 0; user < userCount; ++user)
      update(users, {{"@type", "updateUser"}, {"user", objects_.user(user)}});

    for (int chat = 0; chat < chatCount; ++chat)
      update(chats, {{"@type", "updateNewChat"}, {"chat", objects_.chat(chat)}});
    for (int chat = 0; chat < chatCount; ++chat) {
      update(chats, {{"@type", "updateChatReadInbox"},
                     {"chat_id", chatID(chat)},
                     {"last_read_inbox_message_id", messageID(storedMessages)},
                     {"unread_count", 0}});
      update(chats, {{"@type", "updateChatReadOutbox"},
                     {"chat_id", chatID(chat)},
                     {"last_read_outbox_message_id", messageID(storedMessages)}});
      if (chat % 5 == 0)
        update(chats, {{"@type", "updateChatPosition"},
                       {"chat_id", chatID(chat)},
                       {"position", TelegramIngestObjects::position(chat, streamStart - chat)}});
      if (chat % 10 == 3)
        update(chats,
               {{"@type", "updateChatNotificationSettings"},
                {"chat_id", chatID(chat)},
                {"notification_settings", TelegramIngestObjects::notificationSettings(chat + 1)}});
    }

    planMessages();
  }

  // A fifth of the chats carry four fifths of the messages. Each message is followed by its
  // chat's new last message and position, as TDLib sends them; users come and go between, and
  // a few change their profile.
  void planMessages() {
    QRandomGenerator random(20'000);
    QHash<int, qint64> nextNumber;
    for (int n = 0; n < messageCount; ++n) {
      const int chat = random.bounded(100) < 80 ? int(random.bounded(chatCount / 5)) * 5
                                                : int(random.bounded(chatCount));
      const qint64 number = nextNumber.value(chat, storedMessages + 1);
      nextNumber.insert(chat, number + 1);
      const qint64 date = streamStart + n * 3;
      const QJsonObject message = objects_.message(chat, number, date, random);
      sent_.insert({chatID(chat), messageID(number)}, message);
      update(messages, {{"@type", "updateNewMessage"}, {"message", message}});
      update(messages, {{"@type", "updateChatLastMessage"},
                        {"chat_id", chatID(chat)},
                        {"last_message", message},
                        {"positions", QJsonArray{TelegramIngestObjects::position(chat, date)}}});
      if (n % 25 == 0)
        update(messages, {{"@type", "updateUserStatus"},
                          {"user_id", userID(int(random.bounded(userCount)))},
                          {"status", TelegramIngestObjects::status(random.bounded(2) == 0)}});
      // Now and then someone changes their name or photo.
      if (n % 400 == 200)
        update(messages,
               {{"@type", "updateUser"}, {"user", objects_.user(int(random.bounded(userCount)))}});
      if (n % 100 == 50)
        update(messages, {{"@type", "updateChatReadInbox"},
                          {"chat_id", chatID(chat)},
                          {"last_read_inbox_message_id", messageID(number)},
                          {"unread_count", 0}});
    }
  }

  void answer(const QJsonObject &request) {
    const QString type = request.value("@type").toString();
    const QJsonValue extra = request.value("@extra");
    if (type == "loadChats") {
      // One page, then the end of the list.
      const QString list = extra.toObject().value("list").toString();
      if (!listsLoaded_.contains(list)) {
        listsLoaded_.insert(list);
        reply({{"@type", "ok"}}, extra);
      } else {
        reply({{"@type", "error"}, {"code", endOfListCode}, {"message", "Not Found"}}, extra);
      }
    } else if (type == "getContacts") {
      QJsonArray ids;
      for (int user = 0; user < rosterSize; ++user)
        ids.append(userID(user));
      reply({{"@type", "users"}, {"total_count", rosterSize}, {"user_ids", ids}}, extra);
    } else if (type == "getMe") {
      reply(objects_.user(-1), extra);
    } else if (type == "getUser") {
      const qint64 id = request.value("user_id").toInteger();
      reply(objects_.user(id == myUserID ? -1 : int(id - userID(0))), extra);
    } else if (type == "getChat") {
      reply(objects_.chat(chatIndex(request.value("chat_id").toInteger())), extra);
    } else if (type == "getChatHistory") {
      answerHistory(request, extra);
    } else if (type == "getRepliedMessage") {
      answerRepliedMessage(request, extra);
    } else if (type == "downloadFile") {
      // The file as it starts downloading, then its completion.
      const qint64 id = request.value("file_id").toInteger();
      if (downloaded_.contains(id))
        return;
      downloaded_.insert(id);
      reply(objects_.file(id, photoSize, false), extra);
      reply({{"@type", "updateFile"}, {"file", objects_.file(id, photoSize, true)}}, {});
    } else if (type == "getScopeNotificationSettings") {
      reply({{"@type", "scopeNotificationSettings"},
             {"mute_for", 0},
             {"sound_id", "0"},
             {"show_preview", true},
             {"use_default_mute_stories", true},
             {"mute_stories", false},
             {"story_sound_id", "0"},
             {"show_story_poster", true},
             {"disable_pinned_message_notifications", false},
             {"disable_mention_notifications", false}},
            extra);
    } else if (type == "getRecentStickers") {
      reply({{"@type", "stickers"}, {"stickers", QJsonArray{}}}, extra);
    } else {
      reply({{"@type", "ok"}}, extra);
    }
  }

  static int chatIndex(qint64 id) {
    return id > 0 ? int(id - userID(0)) : int(-1'000'000'000'000 - id);
  }

  // The stored history below from_message_id (the newest first), a short first page as TDLib
  // gives from its cache, then full pages.
  void answerHistory(const QJsonObject &request, const QJsonValue &extra) {
    const int chat = chatIndex(request.value("chat_id").toInteger());
    const qint64 from = request.value("from_message_id").toInteger();
    const qint64 newest = from == 0 ? storedMessages : (from >> 20) - 1;
    const int limit = from == 0 ? 5 : request.value("limit").toInt();
    QJsonArray page;
    for (qint64 number = newest; number >= 1 && page.size() < limit; --number)
      page.append(objects_.storedMessage(chat, number));
    reply({{"@type", "messages"}, {"total_count", page.size()}, {"messages", page}}, extra);
  }

  void answerRepliedMessage(const QJsonObject &request, const QJsonValue &extra) {
    const qint64 chat = request.value("chat_id").toInteger();
    const qint64 replying = request.value("message_id").toInteger();
    QJsonObject message = sent_.value({chat, replying});
    if (message.isEmpty())
      message = objects_.storedMessage(chatIndex(chat), replying >> 20);
    const qint64 target = message.value("reply_to").toObject().value("message_id").toInteger();
    const qint64 number = target >> 20;
    const QJsonObject found = sent_.value({chat, target});
    if (!found.isEmpty())
      reply(found, extra);
    else if (number >= 1 && number <= storedMessages)
      reply(objects_.storedMessage(chatIndex(chat), number), extra);
    else
      reply({{"@type", "error"}, {"code", endOfListCode}, {"message", "Not Found"}}, extra);
  }

  TelegramIngestObjects objects_;
  std::deque<Update> updates_;
  std::deque<QByteArray> answers_;
  QHash<std::pair<qint64, qint64>, QJsonObject> sent_;
  QSet<QString> listsLoaded_;
  QSet<qint64> downloaded_;
  QSet<QString> schemaProblems_;
  bool messagesBegun_ = false;
};

// A signed-out session on the stand-in, with its own data folder, a database key given in
// place of the keyring's, silent sounds and a notification service on no bus at all.
struct TelegramIngestSession {
  QTemporaryDir dir;
  Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
  SoundManager sounds{preferences, [](const QString &) {}};
  NotificationService notifications{QDBusConnection(QStringLiteral("quorvex-bench-no-bus"))};
  ScriptedTdjson tdlib;
  TelegramSession session;

  TelegramIngestSession() {
    // TDLib's folders go under the temporary folder, not the user's.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    QDir(dir.path()).mkpath(QStringLiteral("files"));
    for (int i = 0; i < avatarFiles; ++i) {
      QFile file(QStringLiteral("%1/files/file-%2.jpg").arg(dir.path()).arg(i));
      if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(4096, 'x'));
    }
    session.setLibraryFolder(ScriptedTdjson::folder());
    // The bench drains by hand; the session's own timer must not take objects in between.
    session.setReceiveInterval(24 * 3600 * 1000);
    session.setAlertServices(&sounds, &notifications);
    session.setDatabaseKeySource([] {
      return TelegramDatabaseKeyResult{QStringLiteral("c2VjcmV0LWJlbmNoLWtleQ=="), {}};
    });
    session.start(94575, QStringLiteral("a3406de8d171bb422bb6ddf3bbd800e2"));
    // The library opens on a worker thread and comes back through the event loop.
    while (!session.state().runtime && session.step() == TelegramSession::Step::starting())
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  QString fileFolder() const { return dir.filePath(QStringLiteral("files")); }
};

// Runs what the event loop has queued (the deferred republishing, the bus library's answers).
void telegramIngestSettle() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// The main thread's CPU time. Nothing measured here waits (the stand-in answers at once, the
// notifications go to no bus), so on an idle machine it equals the wall clock; on a busy one it
// leaves out the time other processes take.
qint64 threadNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double milliseconds(qint64 nanoseconds) {
  return double(nanoseconds) / 1e6;
}

qint64 median(QList<qint64> values) {
  if (values.isEmpty())
    return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

qint64 worst(const QList<qint64> &values) {
  return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

qsizetype overOneMillisecond(const QList<qint64> &values) {
  return std::count_if(values.begin(), values.end(), [](qint64 t) { return t > 1'000'000; });
}

// Whether the stream went where it should: signed in, every chat listed, the roster
// published and the open chats' windows filled from their history.
bool reachedPublishedState(const TelegramSession &session) {
  if (!session.isReady() || session.chats().size() != chatCount ||
      session.contacts().size() != rosterSize)
    return false;
  for (const int chat : TelegramIngestStream::openChats()) {
    if (session.messagesByChat().value(QString::number(chatID(chat))).size() <
        MessageHistoryWindow::capacity)
      return false;
  }
  return true;
}

void ingestStream(benchmark::State &state) {
  QList<qint64> tickTimes, parseTimes, turnTimes;
  QList<qint64> phaseTicks[TelegramIngestStream::phaseCount];
  qint64 objects = 0;
  qint64 mainThread = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TelegramIngestSession bench;
    TelegramIngestStream stream(bench.fileFolder());
    // A stream TDLib would not send measures nothing.
    QString failure = stream.schemaProblems().join(QStringLiteral("; "));
    bench.tdlib.reset();
    qint64 iterationTime = 0;

    while (!stream.atEnd() && failure.isEmpty()) {
      if (stream.messagesBegin()) {
        stream.markMessagesBegun();
        for (const int chat : TelegramIngestStream::openChats())
          bench.session.history().loadMessages(QString::number(chatID(chat)));
      }
      const TelegramIngestStream::Phase phase = stream.phase();
      const QList<QByteArray> batch = stream.take(TelegramSession::drainLimit);
      for (const QByteArray &text : batch)
        bench.tdlib.queue(text);

      qint64 start = threadNanoseconds();
      bench.session.drain();
      const qint64 tick = threadNanoseconds() - start;
      if (bench.tdlib.pending() != 0)
        failure = QStringLiteral("a tick left objects waiting");

      start = threadNanoseconds();
      for (const QByteArray &text : batch)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
      const qint64 parse = threadNanoseconds() - start;

      start = threadNanoseconds();
      telegramIngestSettle();
      const qint64 turn = threadNanoseconds() - start;

      tickTimes.append(tick);
      parseTimes.append(parse);
      turnTimes.append(turn);
      phaseTicks[phase].append(tick);
      iterationTime += tick + turn;
      objects += batch.size();

      // What the session asked for during the tick and the turn after it; the script is
      // emptied so each request is answered once.
      stream.answer(bench.tdlib.sentTexts());
      bench.tdlib.reset();
    }
    if (!stream.schemaProblems().isEmpty())
      failure = stream.schemaProblems().join(QStringLiteral("; "));
    else if (failure.isEmpty() && !reachedPublishedState(bench.session))
      failure = QStringLiteral("the stream did not reach the session's published state");
    if (!failure.isEmpty()) {
      state.SkipWithError(failure.toStdString().c_str());
      break;
    }
    state.SetIterationTime(double(iterationTime) / 1e9);
    mainThread += iterationTime;
    state.ResumeTiming();
  }

  state.counters["objects"] = double(objects);
  state.counters["ticks"] = double(tickTimes.size());
  // Over all the main thread spent: the ticks and the turns they queued.
  state.counters["updates_per_second"] =
      mainThread > 0 ? double(objects) / (double(mainThread) / 1e9) : 0;
  state.counters["tick_median_ms"] = milliseconds(median(tickTimes));
  state.counters["tick_worst_ms"] = milliseconds(worst(tickTimes));
  state.counters["ticks_over_1ms"] = double(overOneMillisecond(tickTimes));
  state.counters["parse_only_median_ms"] = milliseconds(median(parseTimes));
  state.counters["parse_only_worst_ms"] = milliseconds(worst(parseTimes));
  state.counters["queued_turn_median_ms"] = milliseconds(median(turnTimes));
  state.counters["queued_turn_worst_ms"] = milliseconds(worst(turnTimes));
  state.counters["queued_turns_over_1ms"] = double(overOneMillisecond(turnTimes));
  for (int phase = 0; phase < TelegramIngestStream::phaseCount; ++phase)
    state.counters[std::string("tick_median_ms_") + TelegramIngestStream::phaseNames[phase]] =
        milliseconds(median(phaseTicks[phase]));
}

} // namespace

BENCHMARK(ingestStream)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
