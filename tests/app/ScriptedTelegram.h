#pragma once

#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "support/TestSupport.h"
#include "support/telegram/ScriptedTdjson.h"
#include "support/telegram/SessionStart.h"
#include "telegram/TDLibDatabaseKey.h"
#include "telegram/TelegramSession.h"

#include <QJsonArray>
#include <gtest/gtest.h>

// The content of a text message as TDLib writes it.
inline QJsonObject textContent(const QString &text) {
  return {{"@type", "messageText"},
          {"text",
           QJsonObject{{"@type", "formattedText"}, {"text", text}, {"entities", QJsonArray()}}}};
}

// The last request of that type the session sent to the stand-in, or an empty object.
inline QJsonObject lastSent(const ScriptedTdjson &tdlib, const QString &type) {
  const QList<QJsonObject> sent = tdlib.sentRequests();
  for (auto it = sent.crbegin(); it != sent.crend(); ++it)
    if (it->value("@type").toString() == type)
      return *it;
  return {};
}

// A Telegram session over the scripted stand-in TDLib, the one peer that can play a signed-in
// account: the test queues what TDLib would answer and reads what the session asked.
struct ScriptedTelegram {
  testsupport::TempDataHome home;
  testsupport::TempPreferences preferences;
  ScriptedTdjson tdlib;
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  TelegramSession session;

  ScriptedTelegram() {
    session.setLibraryFolder(ScriptedTdjson::folder());
    session.setAlertServices(&sounds, &notifications);
    session.setReceiveInterval(5);
    session.setDatabaseKeySource([] {
      return TelegramDatabaseKeyResult{QString::fromLatin1(QByteArray(32, 'k').toBase64()), {}};
    });
  }

  static QJsonObject authorization(const char *state) {
    return {{"@type", "updateAuthorizationState"},
            {"authorization_state", QJsonObject{{"@type", state}}}};
  }

  // Starts TDLib and lets it reach the given authorization state.
  void startAt(const char *state) {
    tdlib.queue(authorization("authorizationStateWaitTdlibParameters"));
    tdlib.queue(authorization(state));
    ASSERT_TRUE(startAndOpen(session, 94575, QStringLiteral("0123456789abcdef0123456789abcdef")));
    ASSERT_TRUE(testsupport::waitUntil(
        [this] { return session.step() != TelegramSessionStep::starting(); }));
  }
  void signIn() { startAt("authorizationStateReady"); }

  // The last request of that type the session sent, or an empty object.
  QJsonObject lastSent(const QString &type) const { return ::lastSent(tdlib, type); }
  int sentCount(const QString &type) const {
    int count = 0;
    for (const QJsonObject &request : tdlib.sentRequests())
      count += request.value("@type").toString() == type;
    return count;
  }
  // Answers the last request of that type with reply, as TDLib does: carrying its "@extra".
  void answer(const QString &type, QJsonObject reply) {
    const QJsonObject request = lastSent(type);
    EXPECT_FALSE(request.isEmpty()) << "no " << type.toStdString() << " was sent";
    reply.insert("@extra", request.value("@extra"));
    tdlib.queue(reply);
  }

  static QJsonObject user(qint64 id, const QString &first, const QString &last,
                          const QString &username = {}, bool online = false) {
    QJsonObject user{
        {"@type", "user"},
        {"id", id},
        {"first_name", first},
        {"last_name", last},
        {"is_contact", true},
        {"phone_number", ""},
        {"type", QJsonObject{{"@type", "userTypeRegular"}}},
        {"status", QJsonObject{{"@type", online ? "userStatusOnline" : "userStatusEmpty"}}}};
    if (!username.isEmpty())
      user.insert("usernames", QJsonObject{{"@type", "usernames"},
                                           {"active_usernames", QJsonArray{username}},
                                           {"disabled_usernames", QJsonArray()},
                                           {"editable_username", username}});
    return user;
  }

  // Answers the roster request with these users, and each user request that follows.
  void answerRoster(const QList<QJsonObject> &users) {
    QJsonArray ids;
    for (const QJsonObject &entry : users)
      ids.append(entry.value("id"));
    const int asked = sentCount("getUser");
    answer("getContacts", {{"@type", "users"}, {"total_count", ids.size()}, {"user_ids", ids}});
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sentCount("getUser") >= asked + int(users.size()); }));
    const QList<QJsonObject> sent = tdlib.sentRequests();
    for (const QJsonObject &entry : users)
      for (const QJsonObject &request : sent)
        if (request.value("@type") == "getUser" && request.value("user_id") == entry.value("id")) {
          QJsonObject reply = entry;
          reply.insert("@extra", request.value("@extra"));
          tdlib.queue(reply);
          break;
        }
    ASSERT_TRUE(testsupport::waitUntil([&] { return session.contacts().size() == users.size(); }));
  }

  static QJsonObject privateChat(qint64 id, const QString &title) {
    return {{"@type", "chat"},
            {"id", id},
            {"type", QJsonObject{{"@type", "chatTypePrivate"}, {"user_id", id}}},
            {"title", title},
            {"positions", QJsonArray()}};
  }
};
