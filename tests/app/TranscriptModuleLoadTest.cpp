// The real quorvex5 carries neither the web engine nor an OpenGL driver until it shows its first
// transcript, and loads them when it does.
#include "AppProcess.h"
#include "irc/IRCCredentialStore.h"
#include "platform/Preferences.h"
#include "support/NgircdServer.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// What the process has mapped of the web engine and of an OpenGL implementation (the GLX and
// EGL vendor libraries, Mesa's drivers and what they load). QtGui itself links the
// vendor-neutral dispatchers, which hold no implementation until a context is made.
QStringList mappedWebAndGraphicsOf(const QProcess &app) {
  static const QRegularExpression wanted(QStringLiteral(
      R"((libQt6WebEngine\w*|libGLX_\w+|libEGL_\w+|libgallium[\w.-]*|libglapi|\w+_dri|)"
      R"(libLLVM[\w.-]*)\.so)"));
  QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
  if (!maps.open(QIODevice::ReadOnly))
    return {QStringLiteral("(no maps)")};
  QStringList found;
  QRegularExpressionMatchIterator matches = wanted.globalMatch(QString::fromUtf8(maps.readAll()));
  while (matches.hasNext()) {
    const QString name = matches.next().captured(1);
    if (!found.contains(name))
      found << name;
  }
  return found;
}

} // namespace

// Connected to ngircd with no channel, the idle app has none of them mapped; a private message
// makes the first chat, which is shown, and the web engine comes with its transcript. The app
// still quits cleanly.
TEST(AppTranscriptModule, TheWebEngineComesWithTheFirstTranscript) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    if (qEnvironmentVariableIsSet("QUORVEX_TEST_SANDBOX"))
      FAIL() << "the test environment has no X display";
    GTEST_SKIP() << "needs the X display that scripts/test provides";
  }
  testsupport::NgircdServer ircd;
  ASSERT_TRUE(ircd.start()) << ircd.error().toStdString();
  appprocess::UserSession user;
  IRCCredentialStore accounts(true, std::make_unique<IRCKeychainStorage>());
  const auto saved = accounts.save(std::nullopt, "127.0.0.1", QString::number(ircd.port()),
                                   "lazyweb", "lazyweb", "Module test", "", "", false);
  ASSERT_EQ(saved.error, std::nullopt);
  const auto forget = qScopeGuard([&] { accounts.remove(*saved.id); });
  {
    Preferences preferences(user.preferencesFile());
    preferences.setString(PreferenceKeys::initialProtocolChoice, "jabber");
    preferences.sync();
  }
  testsupport::IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(ircd.port(), "peer"));

  QProcess app;
  const auto stop = qScopeGuard([&app] {
    if (app.state() != QProcess::NotRunning) {
      app.kill();
      app.waitForFinished(5000);
    }
  });
  user.launch(app, {}, "xcb");
  ASSERT_TRUE(app.waitForStarted(10000));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        peer.send("ISON lazyweb");
        return peer.waitFor("303 peer :lazyweb", 500);
      },
      20000))
      << "the app never connected";
  EXPECT_EQ(mappedWebAndGraphicsOf(app), QStringList());

  peer.send("PRIVMSG lazyweb :first words");
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        return mappedWebAndGraphicsOf(app).contains(QStringLiteral("libQt6WebEngineCore"));
      },
      20000))
      << mappedWebAndGraphicsOf(app).join(", ").toStdString();

  ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
  ASSERT_TRUE(app.waitForFinished(15000)) << "the app did not quit on SIGTERM";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
}
