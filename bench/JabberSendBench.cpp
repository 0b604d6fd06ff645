// From Enter to "sent" for a Jabber message on loopback: the user's session signed in to a real
// server on 127.0.0.1 (prosody, with stream management, and ejabberd as Debian ships it), a chat
// open with a peer; each round hands one message over as Enter does (JabberSession::sendText) and
// runs the event loop until the message reads "sent", i.e. until the server confirmed it. The
// figure is the median of the rounds.
//
// Goal: within a frame, 16 ms.
#include "jabber/JabberSession.h"
#include "jabber/XMPPJabberTransport.h"
#include "support/EjabberdServer.h"
#include "support/ProsodyServer.h"
#include "support/TestSupport.h"
#include "xmpp/XmppClientStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kSendRounds = 60;

std::unique_ptr<testsupport::XmppTestServer> makeSendBenchServer(bool ejabberd) {
  if (ejabberd)
    return std::make_unique<testsupport::EjabberdServer>();
  return std::make_unique<testsupport::ProsodyServer>();
}

void BM_JabberEnterToSent(benchmark::State &state) {
  const std::unique_ptr<testsupport::XmppTestServer> server = makeSendBenchServer(state.range(0));
  if (!server->start() || !server->registerAccount("sender", "sender-secret") ||
      !server->registerAccount("receiver", "receiver-secret")) {
    state.SkipWithError(server->error().toStdString().c_str());
    return;
  }
  // The peer is signed in, so that the server passes each message on at once.
  XmppClientSettings peerSettings = XmppClientSettings::forAccount(
      "receiver@" + server->domain(), QStringLiteral("127.0.0.1"), server->port());
  peerSettings.caCertificates = server->caCertificates();
  XmppClientStream peer(peerSettings);
  QObject::connect(&peer, &XmppClientStream::connected,
                   [&peer] { peer.authenticate("receiver-secret"); });
  peer.connectToServer();
  testsupport::TempPreferences preferences;
  JabberSession session(
      *preferences, [authorities = server->caCertificates()]() -> std::unique_ptr<JabberTransport> {
        return std::make_unique<XMPPJabberTransport>(authorities);
      });
  session.connect(
      JabberAccount{"sender@" + server->domain(), "127.0.0.1", server->port(), "sender-secret"});
  if (!testsupport::waitUntil(
          [&] {
            return peer.isAuthenticated() &&
                   session.state().kind == JabberSession::State::Kind::connected;
          },
          20000)) {
    state.SkipWithError("the session did not sign in");
    return;
  }
  const QString chatID = session.openChat("receiver@" + server->domain()).value_or(QString());
  const auto lastDelivery = [&] {
    const JabberConversationTable &table = session.conversations().conversations();
    const auto found = table.constFind("receiver@" + server->domain());
    return found == table.cend() || found->messages.isEmpty() ? MessageDeliveryState::failed
                                                              : found->messages.last().delivery;
  };
  std::vector<double> milliseconds;
  for (auto _ : state) {
    milliseconds.clear();
    for (int round = 0; round < kSendRounds; ++round) {
      QElapsedTimer clock;
      clock.start();
      if (!session.sendText(QStringLiteral("round %1").arg(round), chatID)) {
        state.SkipWithError("a message was not handed over");
        return;
      }
      // Each event as it comes, no polling interval: the figure is not rounded up to one.
      QDeadlineTimer deadline(10000);
      QTimer wake;
      wake.start(100);
      while (lastDelivery() != MessageDeliveryState::sent && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (lastDelivery() != MessageDeliveryState::sent) {
        state.SkipWithError("a message did not read sent");
        return;
      }
      milliseconds.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["enter_to_sent_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["enter_to_sent_p95_ms"] = milliseconds[milliseconds.size() * 95 / 100];
}

BENCHMARK(BM_JabberEnterToSent)
    ->ArgName("ejabberd")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
