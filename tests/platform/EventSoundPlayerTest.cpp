// Interface sounds on a desktop whose audio server hangs (stopped with SIGSTOP: it accepts and
// never answers).
#include "platform/EventSoundPlayer.h"
#include "support/MainThreadTurns.h"
#include "support/PulseAudioServer.h"
#include "support/TestSupport.h"

#include <QTimer>
#include <gtest/gtest.h>

// Sounds asked for every few milliseconds never hold the window: the player keeps the ones on
// their way to the server within its bound and drops the rest, and takes sounds again once
// the server answers.
TEST(EventSoundPlayerStall, AHungAudioServerNeverHoldsTheWindow) {
  PulseAudioServer pulse(false);
  ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
  // Kept to the process's end, as the app's shared player is: a context closed on the player's
  // thread while the process exits would race the exit's own clean-up in the sound library.
  EventSoundPlayer &player = *new EventSoundPlayer();
  std::optional<testsupport::StoppedServer> stopped(pulse.daemonProcessId());
  ASSERT_TRUE(stopped->stopped());

  constexpr int asks = 40;
  int asked = 0;
  int taken = 0;
  QTimer asking;
  asking.setInterval(5);
  QObject::connect(&asking, &QTimer::timeout, [&] {
    ++asked;
    taken += player.play(QStringLiteral("Glass")) ? 1 : 0;
  });
  asking.start();
  testsupport::TurnCost lastTurn;
  testsupport::TurnCost longest =
      testsupport::longestTurnUntil([&] { return asked >= asks; }, 60000, &lastTurn);
  longest.include(lastTurn);
  asking.stop();
  EXPECT_EQ(asked, asks);
  EXPECT_TRUE(testsupport::withinTurnBounds(longest)) << longest.text();
  // The first sound waits for the server, the next behind it; every later one is dropped.
  EXPECT_EQ(taken, EventSoundPlayer::maxSoundsOnTheirWay);

  stopped.reset();
  EXPECT_TRUE(testsupport::waitUntil([&] { return player.play(QStringLiteral("Glass")); }, 60000));
  // The server is ended only once it has every sound taken.
  EXPECT_TRUE(testsupport::waitUntil([&] { return player.soundsOnTheirWay() == 0; }, 60000));
}
