// Voice notes on a desktop whose audio server hangs (stopped with SIGSTOP: it accepts and never
// answers), and recordings under way when the pane is made anew.
#include "ComposerFixture.h"
#include "ConversationPaneFixture.h"
#include "VoiceTestSupport.h"
#include "conversation/VoiceCapture.h"
#include "conversation/VoiceNoteFolder.h"
#include "conversation/VoiceRecorder.h"
#include "support/MainThreadTurns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

using testsupport::longestTurnUntil;
using testsupport::TurnCost;

// Whether the error had shown when a timer as long as the recorder's bound, started once the
// recorder's own wait had begun, fired. Both timers are this thread's: a starved machine makes
// them late alike, and the one due first still fires first, whatever the clock says by then.
// The recorder's timer is a coarse one, which may fire up to 5 % late.
class ShownWithinTheBound {
public:
  ShownWithinTheBound(qint64 boundMs, std::function<bool()> shown) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this, shown = std::move(shown)] { shownWhenDue_ = shown(); });
    timer_.start(int(boundMs + boundMs / 20 + coarseMarginMs));
  }
  // True until the timer has fired without the error shown.
  bool holds() const { return shownWhenDue_.value_or(true); }

private:
  static constexpr qint64 coarseMarginMs = 50;
  QTimer timer_;
  std::optional<bool> shownWhenDue_;
};

// The longest a press waits for the recording, and then for the error: far past the recorder's
// bounds, ended only by the error.
constexpr int stepWaitMs = 30000;
static_assert(VoiceRecorder::startWaitMs < stepWaitMs && VoiceCapture::finishWaitMs < stepWaitMs);

} // namespace

// The window keeps turning while the recorder waits for a server that never answers: the
// composer shows the recording at once and "could not start" once the bound has passed, for a
// start and for a start stopped again before it came through. The file goes once the server
// answers again.
TEST(VoiceRecorderStall, AHungAudioServerNeverHoldsTheWindow) {
  PulseAudioServer pulse;
  ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
  composertest::ComposerFixture f;
  auto *send = f.find<QToolButton>("sendButton");
  auto *label = f.find<QLabel>("recordingLabel");
  std::optional<testsupport::StoppedServer> stopped(pulse.daemonProcessId());
  ASSERT_TRUE(stopped->stopped());

  struct Press {
    const char *name;
    bool stopAgain;
    qint64 boundMs;
  };
  for (const Press &press : {Press{"start", false, VoiceRecorder::startWaitMs},
                             Press{"start and stop", true, VoiceCapture::finishWaitMs}}) {
    SCOPED_TRACE(press.name);
    f.recorder.setErrorMessage(std::nullopt);
    const auto errorShown = [&] { return f.recorder.errorMessage().has_value(); };
    const TurnCost pressTurn = testsupport::costOf([&] { send->click(); });
    const TurnCost untilRecording =
        longestTurnUntil([&] { return f.recorder.isRecording(); }, stepWaitMs);
    TurnCost longest = pressTurn;
    longest.include(untilRecording);
    ASSERT_TRUE(f.recorder.isRecording());
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(send->property("symbol").toString(), "stop.circle.fill");
    if (press.stopAgain) {
      longest.include(longestTurnUntil([] { return false; }, 300));
      longest.include(testsupport::costOf([&] { send->click(); }));
      EXPECT_FALSE(f.recorder.isRecording());
    }
    // The recorder's own wait began as the recording showed, or with the stop's click.
    const ShownWithinTheBound bound(press.boundMs, errorShown);
    TurnCost errorTurn;
    const TurnCost untilError = longestTurnUntil(errorShown, stepWaitMs, &errorTurn);
    longest.include(untilError);
    EXPECT_TRUE(bound.holds()) << "the error came later than the recorder's bound";
    EXPECT_EQ(f.recorder.errorMessage(), VoiceRecorder::couldNotStartError);
    EXPECT_FALSE(f.recorder.isRecording());
    EXPECT_FALSE(label->isVisible());
    ASSERT_TRUE(f.composer->microphoneAlert());
    EXPECT_TRUE(f.composer->microphoneAlert()->isVisible());
    EXPECT_TRUE(testsupport::withinTurnBounds(longest))
        << "press " << pressTurn.text() << "; until recording " << untilRecording.text()
        << "; until the error " << untilError.text() << "; the error's turn " << errorTurn.text();
    f.composer->microphoneAlert()->close();
  }
  EXPECT_TRUE(f.viewModel.pendingAttachments().isEmpty());

  // Answering again, the server lets the abandoned starts end: their files go.
  stopped.reset();
  const QDir notes(f.voiceFolder.filePath(QStringLiteral("voice")));
  EXPECT_TRUE(testsupport::waitUntil([&] { return notes.entryList(QDir::Files).isEmpty(); },
                                     voicetest::recordingStepWaitMs))
      << notes.entryList(QDir::Files).join(", ").toStdString();
}

using VoicePane = panetest::ConversationPaneTest;

// The window makes the pane anew when the message style changes: a recording under way, or one
// stopped and still being finished, becomes a queued voice note, never a loss.
TEST_F(VoicePane, ARecordingOutlivesThePaneAsAQueuedNote) {
  PulseAudioServer pulse;
  ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
  ASSERT_TRUE(voicetest::readyGStreamer());
  for (const bool stoppedFirst : {false, true}) {
    SCOPED_TRACE(stoppedFirst ? "stopped, then the pane made anew" : "made anew while recording");
    if (!pane)
      pane = std::make_unique<ConversationView>(
          viewModel, session, emoticons, MessageViewStyle::nightShiftMoonstone, *preferences);
    const QList<ComposerAttachment> earlier = viewModel.pendingAttachments();
    for (const ComposerAttachment &attachment : earlier)
      viewModel.removePendingAttachment(attachment.id);
    show({panetest::chat("100", "Ada", panetest::messages(2))}, "100");
    auto *send = pane->findChild<QToolButton *>("sendButton");
    auto *label = pane->findChild<QLabel *>("recordingLabel");
    ASSERT_TRUE(send && label);
    send->click();
    // Long enough for audio to have come in, even when the source is slow to start (a busy
    // machine can hold the audio server back for many seconds): the recording's file holds some
    // (it is written in blocks of 64 KiB, about five seconds of audio), and the capture has
    // answered its start, which on a starved machine can come after the first block.
    ASSERT_TRUE(testsupport::waitUntil([&] { return label->text() == "Recording 0:02"; },
                                       voicetest::recordingStepWaitMs));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
          const auto *capture = pane->findChild<VoiceCapture *>();
          if (!capture || !capture->hasStarted())
            return false;
          const QDir folder(VoiceNoteFolder::defaultPath());
          for (const QFileInfo &file : folder.entryInfoList(QDir::Files))
            if (file.size() > 0)
              return true;
          return false;
        },
        voicetest::recordingStepWaitMs));
    if (stoppedFirst)
      send->click();
    pane.reset();

    ASSERT_TRUE(testsupport::waitUntil([&] { return viewModel.pendingAttachments().size() == 1; },
                                       voicetest::recordingStepWaitMs));
    const ComposerAttachment note = viewModel.pendingAttachments().first();
    ASSERT_TRUE(std::holds_alternative<ComposerAttachment::Media>(note.kind));
    EXPECT_EQ(std::get<ComposerAttachment::Media>(note.kind).mediaKind, MessageMediaKind::voice);
    EXPECT_GT(QFileInfo(note.path).size(), 0);
  }
}
