// Voice notes on a desktop whose audio server hangs (stopped with SIGSTOP: it accepts and never
// answers), and recordings under way when the pane is made anew.
#include "ComposerFixture.h"
#include "ConversationPaneFixture.h"
#include "PulseAudioServer.h"
#include "conversation/VoiceCapture.h"
#include "conversation/VoiceNoteFolder.h"
#include "conversation/VoiceRecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// How long this thread has waited for a processor while ready to run, in milliseconds: the
// kernel's run delay of the thread.
qint64 waitedForAProcessorMs() {
  QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
  if (!stat.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() / 1'000'000 : 0;
}

// Turns the event loop until done holds or the time is up; the longest the loop went without
// turning, in milliseconds, less the time the thread only waited for a processor (other builds
// share the machine): what is left is work or a wait of the thread's own. The turn in which
// done came to hold is counted apart (lastTurn): it is the one that shows what was waited for.
qint64 longestTurnUntil(const std::function<bool()> &done, int timeoutMs,
                        qint64 *lastTurn = nullptr) {
  QEventLoop loop;
  QTimer beat;
  beat.setInterval(0);
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 lastWaited = waitedForAProcessorMs();
  qint64 longest = 0;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    const qint64 waited = waitedForAProcessorMs();
    const qint64 turn = now - last - (waited - lastWaited);
    const bool over = done();
    if (over && lastTurn)
      *lastTurn = turn;
    else
      longest = std::max(longest, turn);
    last = now;
    lastWaited = waited;
    if (over || now > timeoutMs)
      loop.quit();
  });
  beat.start();
  loop.exec();
  return longest;
}

// The audio server stopped for the test's span, continued at its end whatever happened.
struct StoppedServer {
  explicit StoppedServer(qint64 daemon) : pid(pid_t(daemon)) {
    stopped = ::kill(pid, SIGSTOP) == 0;
  }
  ~StoppedServer() { ::kill(pid, SIGCONT); }
  pid_t pid;
  bool stopped = false;
};

constexpr qint64 longestTurnMs = 50;
// The error shows this long after the press at most: the recorder's bound and a turn of slack.
constexpr qint64 startErrorBoundMs = VoiceRecorder::startWaitMs + 1000;
constexpr qint64 finishErrorBoundMs = VoiceCapture::finishWaitMs + 1000;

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
  std::optional<StoppedServer> stopped(pulse.daemonProcessId());
  ASSERT_TRUE(stopped->stopped);

  struct Press {
    const char *name;
    bool stopAgain;
    qint64 boundMs;
  };
  for (const Press &press : {Press{"start", false, startErrorBoundMs},
                             Press{"start and stop", true, finishErrorBoundMs}}) {
    SCOPED_TRACE(press.name);
    f.recorder.setErrorMessage(std::nullopt);
    QElapsedTimer sincePress;
    sincePress.start();
    send->click();
    const qint64 pressTurn = sincePress.elapsed();
    const qint64 untilRecording = longestTurnUntil([&] { return f.recorder.isRecording(); }, 1000);
    qint64 longest = std::max(pressTurn, untilRecording);
    ASSERT_TRUE(f.recorder.isRecording());
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(send->property("symbol").toString(), "stop.circle.fill");
    if (press.stopAgain) {
      longest = std::max(longest, longestTurnUntil([] { return false; }, 300));
      sincePress.restart();
      QElapsedTimer click;
      click.start();
      send->click();
      longest = std::max(longest, click.elapsed());
      EXPECT_FALSE(f.recorder.isRecording());
    }
    qint64 errorTurn = 0;
    const qint64 untilError = longestTurnUntil(
        [&] { return f.recorder.errorMessage().has_value(); }, int(press.boundMs), &errorTurn);
    longest = std::max(longest, untilError);
    EXPECT_LE(sincePress.elapsed(), press.boundMs);
    EXPECT_EQ(f.recorder.errorMessage(), VoiceRecorder::couldNotStartError);
    EXPECT_FALSE(f.recorder.isRecording());
    EXPECT_FALSE(label->isVisible());
    ASSERT_TRUE(f.composer->microphoneAlert());
    EXPECT_TRUE(f.composer->microphoneAlert()->isVisible());
    EXPECT_LE(longest, longestTurnMs)
        << "press " << pressTurn << " ms, until recording " << untilRecording
        << " ms, until the error " << untilError << " ms, the error's turn " << errorTurn << " ms";
    f.composer->microphoneAlert()->close();
  }
  EXPECT_TRUE(f.viewModel.pendingAttachments().isEmpty());

  // Answering again, the server lets the abandoned starts end: their files go.
  stopped.reset();
  const QDir notes(f.voiceFolder.filePath(QStringLiteral("voice")));
  EXPECT_TRUE(testsupport::waitUntil([&] { return notes.entryList(QDir::Files).isEmpty(); }, 40000))
      << notes.entryList(QDir::Files).join(", ").toStdString();
}

using VoicePane = panetest::ConversationPaneTest;

// The window makes the pane anew when the message style changes: a recording under way, or one
// stopped and still being finished, becomes a queued voice note, never a loss.
TEST_F(VoicePane, ARecordingOutlivesThePaneAsAQueuedNote) {
  PulseAudioServer pulse;
  ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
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
    ASSERT_TRUE(testsupport::waitUntil([&] { return label->text() == "Recording 0:02"; }, 6000));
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
        45000));
    if (stoppedFirst)
      send->click();
    pane.reset();

    ASSERT_TRUE(
        testsupport::waitUntil([&] { return viewModel.pendingAttachments().size() == 1; }, 20000));
    const ComposerAttachment note = viewModel.pendingAttachments().first();
    ASSERT_TRUE(std::holds_alternative<ComposerAttachment::Media>(note.kind));
    EXPECT_EQ(std::get<ComposerAttachment::Media>(note.kind).mediaKind, MessageMediaKind::voice);
    EXPECT_GT(QFileInfo(note.path).size(), 0);
  }
}
