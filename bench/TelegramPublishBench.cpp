// How long a stored user costs the Telegram session: every stored user republishes the window of
// every open chat, once per event-loop turn. Measured with 50 open chats of 15 messages each, a
// mix of text, downloaded photos and documents, a photo still to fetch, an own message and a
// reply, senders with their pictures on disk:
//   - UnrelatedUser: a user who sent none of the messages shown changes;
//   - SenderRenamed: a user who sent one message in every chat changes.
// Each iteration stores the user and runs the republication the store queued; "converted" counts
// the messages converted afresh per iteration.
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramUsers.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int publishBenchChats = 50;
// The slot cases in window() run up to 14, so a shorter window would silently drop the reply, the
// own message or the document from the mix.
constexpr int publishBenchWindow = 15;
constexpr int publishBenchSenders = 100;
// Sends one message in every chat.
constexpr qint64 publishBenchCommonSender = 1;
// Sends nothing shown.
constexpr qint64 publishBenchBystander = 100000;
constexpr qint64 publishBenchOwnUser = 99999;

// Holds a session filled with users and chat windows, plus the temporary folder holding the files
// those objects point to. After construction, each rename() is one unit of measured work, and the
// two counting methods read its effect from the session.
class PublishBenchWorld {
public:
  // The order matters: the avatar files exist before a user object names them as downloaded, and
  // the users and the own user ID are in place before the messages that refer to them.
  PublishBenchWorld() {
    session.state().currentUserID = publishBenchOwnUser;
    for (const qint64 id : allUsers())
      onDisk(avatarName(id));
    session.users().storeUser(user(publishBenchOwnUser, QStringLiteral("Me")));
    for (qint64 id = 1; id <= publishBenchSenders; ++id)
      session.users().storeUser(user(id, QStringLiteral("Sender %1").arg(id)));
    session.users().storeUser(user(publishBenchBystander, QStringLiteral("Bystander")));
    for (int chat = 0; chat < publishBenchChats; ++chat)
      session.history().storeMessages(window(chat), std::nullopt);
    // Empties the session's queue of setup work, so that the windows can be counted right away and
    // the first measured rename() does not pay for it.
    settle();
  }

  // Stores the user anew under one of two names, so that each store changes it.
  void rename(qint64 userID) {
    // The first call gives "Renamed", the second "Named", and so on. Neither is a name given by
    // the constructor, so the first store is a change too.
    flip = !flip;
    session.users().storeUser(
        user(userID, flip ? QStringLiteral("Renamed") : QStringLiteral("Named")));
    settle();
  }

  // A running total that includes the setup, so callers need the difference between two readings.
  qint64 conversions() const { return session.state().convertedMessages.conversionCount(); }

  qsizetype publishedMessages() const {
    qsizetype count = 0;
    for (const QList<Message> &messages : session.messagesByChat())
      count += messages.size();
    return count;
  }

private:
  // Runs the republication a stored user queued on the session.
  void settle() { QCoreApplication::sendPostedEvents(&session, QEvent::MetaCall); }

  QString onDisk(const QString &name) {
    const QString path = dir.filePath(name);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write("bytes");
    return path;
  }

  // The path alone decides the state: with one the file counts as downloaded, without one it is
  // known but still to be fetched.
  static QJsonObject file(qint64 id, qint64 size, const QString &path = {}) {
    return {{"@type", "file"},
            {"id", id},
            {"size", size},
            {"expected_size", size},
            {"local", QJsonObject{{"@type", "localFile"},
                                  {"path", path},
                                  {"can_be_downloaded", true},
                                  {"is_downloading_completed", !path.isEmpty()}}}};
  }

  static QList<qint64> allUsers() {
    QList<qint64> ids{publishBenchOwnUser, publishBenchBystander};
    for (qint64 id = 1; id <= publishBenchSenders; ++id)
      ids.append(id);
    return ids;
  }

  static QString avatarName(qint64 userID) { return QStringLiteral("avatar-%1.jpg").arg(userID); }

  // Avatar file ids start above 1,000,000, clear of the message files, whose ids stay below
  // 60,000. Only the small picture is on disk; the path must come from avatarName(), under which
  // the constructor wrote it.
  QJsonObject user(qint64 id, const QString &firstName) {
    const QString avatar = dir.filePath(avatarName(id));
    return {{"@type", "user"},
            {"id", id},
            {"first_name", firstName},
            {"last_name", QStringLiteral("Example")},
            {"profile_photo", QJsonObject{{"@type", "profilePhoto"},
                                          {"id", id},
                                          {"small", file(1000000 + id, 5, avatar)},
                                          {"big", file(2000000 + id, 5)}}}};
  }

  static QJsonObject formatted(const QString &words) {
    return {{"@type", "formattedText"}, {"text", words}, {"entities", QJsonArray()}};
  }

  QJsonObject photo(qint64 fileID, bool downloaded) {
    QJsonArray sizes;
    const char *types[] = {"s", "m", "x"};
    for (int i = 0; i < 3; ++i) {
      // Gives sides of 90, 360 and 1440 for i = 0, 1 and 2.
      const qint64 side = 90 << (2 * i);
      // Leaves room for the three sizes of one photo: fileID 102 becomes 1020, 1021 and 1022. The
      // same number names the file on disk.
      const qint64 id = fileID * 10 + i;
      const QString path = downloaded ? onDisk(QStringLiteral("photo-%1.jpg").arg(id)) : QString();
      sizes.append(QJsonObject{{"@type", "photoSize"},
                               {"type", QLatin1String(types[i])},
                               {"photo", file(id, side * 40, path)},
                               {"width", side},
                               {"height", side}});
    }
    return {{"@type", "messagePhoto"},
            {"photo", QJsonObject{{"@type", "photo"}, {"has_stickers", false}, {"sizes", sizes}}},
            {"caption", formatted(QString())}};
  }

  QJsonObject document(qint64 fileID) {
    const QString path = onDisk(QStringLiteral("notes-%1.pdf").arg(fileID));
    return {{"@type", "messageDocument"},
            {"document", QJsonObject{{"@type", "document"},
                                     {"file_name", QStringLiteral("notes.pdf")},
                                     {"mime_type", QStringLiteral("application/pdf")},
                                     {"document", file(fileID, 4000, path)}}},
            {"caption", formatted(QStringLiteral("the notes"))}};
  }

  // Builds one chat's messages from the oldest to the newest, a minute apart. Each starts as plain
  // text from a rotating sender, and the slot cases then replace its content or sender or add
  // members, so every chat has the same mix.
  QList<QJsonObject> window(int chatIndex) {
    const qint64 chatID = -1000000 - chatIndex;
    QList<QJsonObject> messages;
    for (qint64 slot = 0; slot < publishBenchWindow; ++slot) {
      const qint64 id = (slot + 1) * 1024;
      const qint64 fileID = 100 * (chatIndex + 1) + slot;
      // Yields 2 to 100, never the common sender 1: chat 14, slot 3 gives 2 + 101 % 99 = 4.
      // Fifteen slots in a row never wrap onto the same sender within one chat.
      qint64 sender = 2 + (chatIndex * 7 + slot) % (publishBenchSenders - 1);
      QJsonObject content{
          {"@type", "messageText"},
          {"text", formatted(QStringLiteral("message %1 of chat %2").arg(slot).arg(chatIndex))}};
      QJsonObject extra;
      if (slot == 0)
        sender = publishBenchCommonSender;
      if (slot == 2 || slot == 5 || slot == 8)
        content = photo(fileID, true);
      if (slot == 11)
        content = photo(fileID, false);
      if (slot == 12)
        content = document(fileID);
      if (slot == 13) {
        sender = publishBenchOwnUser;
        extra.insert("is_outgoing", true);
      }
      // 1024 is the id of slot 0, so the reply answers the common sender's message, and that user
      // stands behind two messages of each chat.
      if (slot == 14)
        extra.insert("reply_to", QJsonObject{{"@type", "messageReplyToMessage"},
                                             {"chat_id", chatID},
                                             {"message_id", 1024}});
      QJsonObject message{
          {"@type", "message"},
          {"id", id},
          {"chat_id", chatID},
          {"sender_id", QJsonObject{{"@type", "messageSenderUser"}, {"user_id", sender}}},
          {"is_outgoing", false},
          {"date", 1700000000 + slot * 60},
          {"content", content}};
      // Must come after the defaults above: insert() replaces an existing key, which is how the
      // own message's is_outgoing turns from false to true.
      for (auto member = extra.constBegin(); member != extra.constEnd(); ++member)
        message.insert(member.key(), member.value());
      messages.append(message);
    }
    return messages;
  }

  // Declared before the session, so it is destroyed after it and the files outlast the session
  // that refers to them.
  QTemporaryDir dir;
  bool flip = false;

public:
  // Requests go nowhere: the measure is the session's own work.
  TelegramSession session{[](const QString &, const QJsonObject &) {}};
};

// The world is built before the timed loop and shared by all its iterations, so setup is not part
// of the result.
void republishAfterStoringUser(benchmark::State &benchState, qint64 userID) {
  auto world = std::make_unique<PublishBenchWorld>();
  // Expects 50 * 15 = 750 messages; with fewer, the timings would describe a smaller republication
  // than intended.
  if (world->publishedMessages() != publishBenchChats * publishBenchWindow) {
    benchState.SkipWithError("the chats were not published");
    return;
  }
  // Read after the setup, whose own conversions must not count.
  const qint64 conversionsBefore = world->conversions();
  for (auto _ : benchState)
    world->rename(userID);
  benchState.counters["messages"] = double(world->publishedMessages());
  // kAvgIterations divides by the number of iterations: 500 conversions over 10 iterations are
  // reported as 50.
  benchState.counters["converted"] = benchmark::Counter(
      double(world->conversions() - conversionsBefore), benchmark::Counter::kAvgIterations);
}

void BM_TelegramRepublish_UnrelatedUser(benchmark::State &benchState) {
  republishAfterStoringUser(benchState, publishBenchBystander);
}
BENCHMARK(BM_TelegramRepublish_UnrelatedUser)->Unit(benchmark::kMillisecond);

void BM_TelegramRepublish_SenderRenamed(benchmark::State &benchState) {
  republishAfterStoringUser(benchState, publishBenchCommonSender);
}
BENCHMARK(BM_TelegramRepublish_SenderRenamed)->Unit(benchmark::kMillisecond);

} // namespace
