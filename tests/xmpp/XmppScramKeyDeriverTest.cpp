#include "xmpp/XmppScramKeyDeriver.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

XmppSaslScram::KeyDerivation derivationOf(int iterations, const QByteArray &password = "pencil") {
  return {QCryptographicHash::Sha256, password, QByteArray::fromBase64("W22ZaJ0SNY7soEsUEjb6gQ=="),
          iterations};
}

// Lets every derivation the pool runs end, then delivers what they posted: a result that was
// going to arrive has arrived.
void settleDerivations() {
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
}

TEST(XmppScramKeyDeriverTest, TheEventLoopTurnsWhileTheLargestAllowedCountIsDerived) {
  XmppScramKeyDeriver deriver;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(0);
  std::optional<int> ticksWhenDerived;
  QByteArray key;
  deriver.start(derivationOf(int(XmppSaslScram::kMaximumIterations)),
                [&](const QByteArray &derived) {
                  ticksWhenDerived = ticks;
                  key = derived;
                });
  EXPECT_FALSE(ticksWhenDerived) << "the key was derived inside start()";
  EXPECT_TRUE(deriver.isDeriving());
  ASSERT_TRUE(testsupport::waitUntil([&] { return ticksWhenDerived.has_value(); }, 60000));
  EXPECT_GT(*ticksWhenDerived, 0);
  EXPECT_EQ(key.size(), QCryptographicHash::hashLength(QCryptographicHash::Sha256));
  EXPECT_FALSE(deriver.isDeriving());
}

TEST(XmppScramKeyDeriverTest, OnlyTheLastStartedDerivationIsDelivered) {
  struct Case {
    const char *name;
    // What happens to the deriver while a long derivation runs.
    std::function<void(std::unique_ptr<XmppScramKeyDeriver> &, QStringList &)> meanwhile;
    QStringList delivered;
  };
  const XmppSaslScram::KeyDerivation fresh = derivationOf(4096, "fresh");
  const QByteArray freshKey = *XmppSaslScram::deriveKey(fresh);
  const Case cases[] = {
      {"started anew",
       [&](std::unique_ptr<XmppScramKeyDeriver> &deriver, QStringList &log) {
         deriver->start(fresh, [&log, freshKey](const QByteArray &key) {
           log.append(key == freshKey ? "fresh key" : "wrong key");
         });
       },
       {"fresh key"}},
      {"cancelled",
       [](std::unique_ptr<XmppScramKeyDeriver> &deriver, QStringList &) { deriver->cancel(); },
       {}},
      {"destroyed",
       [](std::unique_ptr<XmppScramKeyDeriver> &deriver, QStringList &) { deriver.reset(); },
       {}},
  };
  for (const Case &c : cases) {
    auto deriver = std::make_unique<XmppScramKeyDeriver>();
    QStringList log;
    deriver->start(derivationOf(int(XmppSaslScram::kMaximumIterations)),
                   [&log](const QByteArray &) { log.append("stale key"); });
    c.meanwhile(deriver, log);
    settleDerivations();
    EXPECT_EQ(log, c.delivered) << c.name;
    if (deriver) {
      EXPECT_FALSE(deriver->isDeriving()) << c.name;
    }
  }
}

} // namespace
