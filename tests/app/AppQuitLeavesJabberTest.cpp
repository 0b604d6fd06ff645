// The application's quit, by the Quit command or by the end of the desktop session (SIGTERM),
// leaves Jabber as a disconnect does: a contact on the real server sees the account go offline,
// not drop off with the server's error as its status.
#include "JabberTestPeers.h"
#include "app/QuitSignals.h"
#include "jabber/JabberSession.h"
#include "jabber/XMPPJabberTransport.h"
#include "platform/QuitDrain.h"
#include "support/MainThreadTurns.h"
#include "support/ProsodyServer.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

namespace {

enum class LeaveBy { quitCommand, sigterm };

struct LeaveCase {
  const char *name;
  LeaveBy by;
};

void PrintTo(const LeaveCase &leave, std::ostream *out) {
  *out << leave.name;
}

class AppQuitLeavesJabber : public testsupport::ProsodySuite,
                            public ::testing::WithParamInterface<LeaveCase> {};

// The last presence from the address that has the type ("" for available), if any.
const XmlElement *presenceFrom(const QList<XmlElement> &stanzas, const QString &bare,
                               const QString &type) {
  const auto found = std::find_if(stanzas.rbegin(), stanzas.rend(), [&](const XmlElement &stanza) {
    return stanza.name == "presence" && stanza.attribute("from").section('/', 0, 0) == bare &&
           stanza.attribute("type") == type;
  });
  return found == stanzas.rend() ? nullptr : &*found;
}

} // namespace

TEST_P(AppQuitLeavesJabber, AContactSeesTheAccountGoOfflineWithoutAnError) {
  const JabberTestAccount me = registerJabberTestAccount(*server, "leaver");
  const JabberTestAccount watcher = registerJabberTestAccount(*server, "watcher");
  testsupport::TempPreferences preferences;
  auto session = std::make_unique<JabberSession>(
      *preferences, [authorities = server->caCertificates()]() -> std::unique_ptr<JabberTransport> {
        return std::make_unique<XMPPJabberTransport>(authorities);
      });
  session->connect(me.on(*server));
  ASSERT_TRUE(testsupport::waitUntil([&] { return session->rosterLoaded(); }, 10000))
      << session->state().failure.toStdString();

  // The watcher, available, asks to see the account's presence, and the user lets them.
  QList<XmlElement> seen;
  std::unique_ptr<XmppClientStream> peer =
      signInAvailableJabberPeer(*server, watcher.user, watcher.password, seen);
  ASSERT_TRUE(peer->send(XmlElement::make("presence")
                             .withAttribute("to", me.address)
                             .withAttribute("type", "subscribe")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !session->requests().isEmpty(); }, 10000));
  session->respond(watcher.address, true);
  ASSERT_TRUE(testsupport::waitUntil([&] { return presenceFrom(seen, me.address, ""); }, 10000));

  std::optional<QuitSignals> quitSignals;
  if (GetParam().by == LeaveBy::sigterm) {
    quitSignals.emplace();
    ASSERT_TRUE(quitSignals->isInstalled());
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
  } else {
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }
  const qsizetype logged = server->log().size();
  // The app's own run, as its main() has it. What the quit took is its work and its waits, apart
  // from the time the thread waited for a processor.
  const testsupport::TurnCost quit = testsupport::costOf([] { QuitDrain::runApplication(); });
  // What the process ends with goes with it, its streams too.
  session.reset();

  const XmlElement *offline = nullptr;
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return (offline = presenceFrom(seen, me.address, "unavailable")) != nullptr; }, 10000));
  const XmlElement *status = offline->child("status");
  EXPECT_EQ(status, nullptr) << status->text.toStdString();
  // The server read the stream's close, not the connection's end (it logs the connection's end
  // once it has it).
  QByteArray log;
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return (log = server->log().mid(logged)).contains("Client disconnected"); }, 10000))
      << log.toStdString();
  EXPECT_FALSE(log.contains("unexpected eof")) << log.toStdString();
  // The close waits for the connection's end alone, never for the server's answer.
  EXPECT_LT(quit.workMs + quit.blockedMs, 5000) << quit.text();
}

INSTANTIATE_TEST_SUITE_P(, AppQuitLeavesJabber,
                         ::testing::Values(LeaveCase{"QuitCommand", LeaveBy::quitCommand},
                                           LeaveCase{"SIGTERM", LeaveBy::sigterm}),
                         [](const auto &test) { return std::string(test.param.name); });
