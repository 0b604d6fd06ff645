#pragma once

#include "app/AppActivity.h"
#include "app/AppRootView.h"
#include "core/ChatViewModel.h"
#include "jabber/JabberAccountWrites.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/JabberSession.h"
#include "platform/BundleInfo.h"
#include "platform/SecretStore.h"
#include "support/TestSupport.h"
#include "telegram/CredentialStore.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace approot {

// A usable Telegram API pair, as a release's Info keys carry it.
inline BundleInfo bundleWithCredentials() {
  return BundleInfo(QJsonObject{{"TelegramAPIID", 12345},
                                {"TelegramAPIHash", "0123456789abcdef0123456789abcdef"}});
}

// Everything a root view reads, fresh for each test: preferences, a data home, a TDLib folder
// and keyring items under a service of the test's own (on the gnome-keyring of the test
// environment).
struct RootWorld {
  testsupport::TempPreferences preferences;
  testsupport::TempDataHome dataHome;
  QString tdlibFolder = dataHome.dir.filePath("Quorvex5/TDLib");
  SecretStore keyring{"org.quorvex.Quorvex5.tests.app." +
                      QUuid::createUuid().toString(QUuid::WithoutBraces)};

  void makeDatabase() {
    QDir().mkpath(tdlibFolder);
    QFile binlog(tdlibFolder + "/td.binlog");
    ASSERT_TRUE(binlog.open(QIODevice::WriteOnly));
  }

  AppRootParts parts() {
    AppRootParts made;
    made.preferences = preferences.preferences.get();
    made.keyring = keyring;
    made.tdlibFolder = tdlibFolder;
    return made;
  }
};

// Whether the keyring holds a usable Jabber account, as a store made now finds once the keyring
// has answered.
inline bool jabberAccountStored(const SecretStore &keyring) {
  const JabberCredentialStore stored(keyring);
  return testsupport::loaded(stored) && stored.isConfigured();
}

// A root view whose Telegram requests are written down instead of sent, with a stored Jabber
// account (at a closed port) that the start-up reads, so that Jabber chats can be opened. The
// user counts as looking at the window.
struct RecordingRoot : ::testing::Test {
  static constexpr auto bobAddress = "bob@quorvex.test";

  RootWorld world;
  CredentialStore credentials{BundleInfo(), world.keyring};
  QStringList telegramRequests;
  QList<QJsonObject> telegramFields;
  std::unique_ptr<AppRootView> root;
  QString jabberChat;

  // Called before the root view is made.
  virtual void adjust(AppRootParts &) {}

  void SetUp() override {
    {
      JabberCredentialStore stored(world.keyring);
      ASSERT_EQ(jabbertest::saved(stored, "alice@quorvex.test", "127.0.0.1", "1", "pw"),
                std::nullopt);
    }
    AppRootParts parts = world.parts();
    parts.telegramRequestSender = [this](const QString &type, const QJsonObject &fields) {
      telegramRequests.append(type);
      telegramFields.append(fields);
    };
    adjust(parts);
    root = std::make_unique<AppRootView>(credentials, std::move(parts));
    root->activity().pin(true);
    QSignalSpy applied(root.get(), &AppRootView::jabberAccountApplied);
    root->configureSessions();
    ASSERT_TRUE(applied.wait(10000));
    ASSERT_TRUE(root->jabberSession().account().has_value());
    jabberChat = root->jabberSession().openChat(bobAddress).value_or(QString());
    ASSERT_FALSE(jabberChat.isEmpty());
    root->observers().runPending();
    telegramRequests.clear();
    telegramFields.clear();
  }
  ChatViewModel &model() { return root->chatViewModel(); }
  // Lets the observers and queued work of the current turn run.
  void settle() {
    QCoreApplication::processEvents();
    root->observers().runPending();
    QCoreApplication::processEvents();
  }
  Chat jabberChatValue() {
    for (const Chat &chat : root->jabberSession().chats())
      if (chat.id == jabberChat)
        return chat;
    return {};
  }
};

// The recording root view in a shown window of its own, at the main window's size.
struct WindowedRecordingRoot : RecordingRoot {
  QWidget window;
  void SetUp() override {
    RecordingRoot::SetUp();
    if (HasFatalFailure())
      return;
    root->setParent(&window);
    window.resize(1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override { root.reset(); }
};

// A Telegram chat as the session publishes it.
inline Chat telegramChat(const QString &id, double lastActivity, bool pinned = false) {
  Chat chat;
  chat.id = id;
  chat.title = "Chat " + id;
  chat.lastActivityTimestamp = lastActivity;
  chat.isPinned = pinned;
  return chat;
}

} // namespace approot
