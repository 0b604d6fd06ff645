#include "conversation/VoiceRecorder.h"
#include "ComposerFixture.h"
#include "VoiceTestSupport.h"
#include "conversation/ComposerTextField.h"
#include "conversation/VoiceCapture.h"

#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace composertest;
using voicetest::recordingStepWaitMs;

namespace {

constexpr auto voiceFileName =
    R"(voice-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.m4a)";

struct RecorderFixture {
  QTemporaryDir dir;
  QString folder = dir.filePath("notes");
  int accessRequests = 0;
  bool grant = true;
  VoiceRecorder recorder{[this](std::function<void(bool)> answer) {
                           ++accessRequests;
                           answer(grant);
                         },
                         folder};
  QStringList handedOver;

  VoiceRecorder::Completion completion() {
    return [this](const QString &path) { handedOver.append(path); };
  }
  bool startRecording() {
    if (!voicetest::readyGStreamer())
      return false;
    recorder.toggle(completion());
    return testsupport::waitUntil([this] { return recorder.isRecording(); }, recordingStepWaitMs);
  }
  bool waitForAudio(PulseAudioServer &pulse) { return voicetest::waitForAudio(recorder, pulse); }
};

QFileDevice::Permissions ownerOnly(bool executable) {
  QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (executable)
    permissions |= QFileDevice::ExeOwner;
  return permissions;
}

// The permission bits of a path, without Qt's "user" duplicates.
QFileDevice::Permissions permissionsOf(const QString &path) {
  const QFileDevice::Permissions all = QFileInfo(path).permissions();
  return all & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

} // namespace

// A real recording from the default source: counted each second, kept private, handed over
// once, and a real AAC file: 44.1 kHz, one channel, MPEG-4.
TEST(VoiceRecorder, RecordsAPrivateMonoAacFile) {
  PulseAudioServer pulse;
  ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
  RecorderFixture f;
  ASSERT_TRUE(f.startRecording()) << f.recorder.errorMessage().value_or("").toStdString();
  EXPECT_EQ(f.recorder.elapsedSeconds(), 0);
  EXPECT_FALSE(f.recorder.errorMessage());
  const QString path = f.recorder.recordingPath();
  EXPECT_TRUE(QRegularExpression(QString("^") + voiceFileName + "$")
                  .match(QFileInfo(path).fileName())
                  .hasMatch())
      << path.toStdString();
  EXPECT_EQ(QFileInfo(path).absolutePath(), f.folder);
  EXPECT_EQ(permissionsOf(f.folder), ownerOnly(true));
  EXPECT_EQ(permissionsOf(path), ownerOnly(false));

  // The count starts at the click; the source's first audio can come seconds later on a loaded
  // machine (the test's PulseAudio runs without priority). Two more seconds are counted after.
  ASSERT_TRUE(f.waitForAudio(pulse));
  const qint64 stopAt = f.recorder.elapsedSeconds() + 2;
  ASSERT_TRUE(testsupport::waitUntil([&] { return f.recorder.elapsedSeconds() == stopAt; },
                                     recordingStepWaitMs));
  f.recorder.toggle(f.completion());
  EXPECT_FALSE(f.recorder.isRecording());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !f.handedOver.isEmpty(); }, recordingStepWaitMs));
  QTest::qWait(200);
  EXPECT_EQ(f.handedOver, QStringList{path});
  EXPECT_EQ(f.recorder.elapsedSeconds(), stopAt);
  EXPECT_FALSE(f.recorder.errorMessage());

  const std::optional<ProbedAudio> audio = probeAudio(path);
  ASSERT_TRUE(audio);
  SCOPED_TRACE(audio->report.toStdString());
  EXPECT_TRUE(audio->container.startsWith("video/quicktime, variant=(string)iso"))
      << audio->container.toStdString();
  EXPECT_EQ(audio->codec, "MPEG-4 AAC audio");
  EXPECT_EQ(audio->sampleRate, 44100);
  EXPECT_EQ(audio->channels, 1);
  // Audio for at most the time counted, and at least most of the two seconds after it began.
  EXPECT_GT(audio->seconds, 0.5);
  EXPECT_LT(audio->seconds, stopAt + 0.6);

  // The next recording is a new file; the first stays.
  ASSERT_TRUE(f.startRecording());
  EXPECT_NE(f.recorder.recordingPath(), path);
  EXPECT_EQ(f.recorder.elapsedSeconds(), 0);
  EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(VoiceRecorder, RefusedAccessLeavesItIdleAndAsksAgain) {
  RecorderFixture f;
  f.grant = false;
  f.recorder.toggle(f.completion());
  ASSERT_TRUE(testsupport::waitUntil([&] { return f.recorder.errorMessage().has_value(); }));
  EXPECT_EQ(f.recorder.errorMessage(), VoiceRecorder::accessRefusedError);
  EXPECT_FALSE(f.recorder.isRecording());
  f.recorder.toggle(f.completion());
  EXPECT_EQ(f.accessRequests, 2);
  QTest::qWait(50);
  EXPECT_TRUE(f.handedOver.isEmpty());
}

// Without an audio input the start fails with its sentence and leaves nothing behind; a later
// good start clears the sentence.
TEST(VoiceRecorder, NoInputCannotStart) {
  RecorderFixture f;
  QTemporaryDir nowhere;
  qputenv("PULSE_SERVER", ("unix:" + nowhere.filePath("no-socket")).toUtf8());
  ASSERT_TRUE(voicetest::readyGStreamer());
  f.recorder.toggle(f.completion());
  ASSERT_TRUE(testsupport::waitUntil([&] { return f.recorder.errorMessage().has_value(); },
                                     recordingStepWaitMs));
  EXPECT_EQ(f.recorder.errorMessage(), VoiceRecorder::couldNotStartError);
  EXPECT_FALSE(f.recorder.isRecording());
  EXPECT_TRUE(QDir(f.folder).entryList(QDir::Files).isEmpty());
  qunsetenv("PULSE_SERVER");

  PulseAudioServer pulse;
  ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
  ASSERT_TRUE(f.startRecording());
  EXPECT_FALSE(f.recorder.errorMessage());
}

// A recording whose input goes away is not handed over as a voice note: the error sentence is
// set, the file is removed and the completion is never called.
TEST(VoiceRecorder, RecordingThatFailsIsHandedOverAsNothing) {
  RecorderFixture f;
  auto pulse = std::make_unique<PulseAudioServer>();
  ASSERT_TRUE(pulse->start()) << pulse->error().toStdString();
  ASSERT_TRUE(f.startRecording());
  const QString path = f.recorder.recordingPath();
  ASSERT_TRUE(f.waitForAudio(*pulse));
  pulse.reset();
  ASSERT_TRUE(testsupport::waitUntil([&] { return f.recorder.errorMessage().has_value(); },
                                     recordingStepWaitMs));
  EXPECT_EQ(f.recorder.errorMessage(), VoiceRecorder::recordingFailedError);
  EXPECT_FALSE(f.recorder.isRecording());
  f.recorder.toggle(f.completion());
  QTest::qWait(200);
  EXPECT_TRUE(f.handedOver.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path));
}

// A source that delivers nothing: the recording runs, but stopping it hands over nothing and
// says so, and leaves no file.
TEST(VoiceRecorder, RecordingWithoutAudioIsHandedOverAsNothing) {
  PulseAudioServer silent(false);
  ASSERT_TRUE(silent.start()) << silent.error().toStdString();
  RecorderFixture f;
  ASSERT_TRUE(f.startRecording());
  const QString path = f.recorder.recordingPath();
  // The pipeline plays and has had a second counted in which nothing came.
  ASSERT_TRUE(f.waitForAudio(silent));
  f.recorder.toggle(f.completion());
  EXPECT_FALSE(f.recorder.isRecording());
  ASSERT_TRUE(testsupport::waitUntil([&] { return f.recorder.errorMessage().has_value(); },
                                     recordingStepWaitMs));
  EXPECT_EQ(f.recorder.errorMessage(), VoiceRecorder::recordingFailedError);
  EXPECT_TRUE(f.handedOver.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path));
}

// Two toggles before the first answer: both answers grant, one recording runs; a recorder that
// goes away mid-recording takes its recording and unfinished file with it.
TEST(VoiceRecorder, OneRecordingAtATimeAndNoneOutlivesTheRecorder) {
  PulseAudioServer pulse;
  ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
  QTemporaryDir dir;
  QList<std::function<void(bool)>> pending;
  auto recorder = std::make_unique<VoiceRecorder>(
      [&pending](std::function<void(bool)> answer) { pending.append(std::move(answer)); },
      dir.filePath("notes"), 50);
  recorder->toggle({});
  recorder->toggle({});
  ASSERT_EQ(pending.size(), 2);
  for (const auto &answer : pending)
    answer(true);
  ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->isRecording(); }));
  QTest::qWait(50);
  EXPECT_EQ(QDir(dir.filePath("notes")).entryList(QDir::Files).size(), 1);
  ASSERT_TRUE(testsupport::waitUntil([&] { return recorder->elapsedSeconds() >= 2; }));

  recorder.reset();
  EXPECT_TRUE(QDir(dir.filePath("notes")).entryList(QDir::Files).isEmpty());
}

// The composer records in a Telegram chat, keeps counting while a Jabber chat is shown, and
// queues the note when stopped in a Telegram chat.
TEST(VoiceRecorder, ComposerRecordsAndQueuesTheVoiceNote) {
  PulseAudioServer pulse;
  ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
  ASSERT_TRUE(voicetest::readyGStreamer());
  ComposerFixture f;
  auto *send = f.find<QToolButton>("sendButton");
  auto *field = f.find<ComposerTextField>("composerTextField");
  auto *label = f.find<QLabel>("recordingLabel");
  EXPECT_EQ(send->property("symbol").toString(), "mic.fill");
  send->click();
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return f.recorder.isRecording(); }, recordingStepWaitMs));
  EXPECT_EQ(send->property("symbol").toString(), "stop.circle.fill");
  EXPECT_TRUE(send->property("recording").toBool());
  EXPECT_FALSE(field->isEnabled());
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), "Recording 0:00");
  ASSERT_TRUE(testsupport::waitUntil([&] { return f.recorder.elapsedSeconds() == 1; },
                                     recordingStepWaitMs));
  EXPECT_EQ(label->text(), "Recording 0:01");

  f.viewModel.setSelectedChatID(jabberChat);
  EXPECT_EQ(send->property("symbol").toString(), "paperplane.fill");
  EXPECT_TRUE(label->isVisible());
  EXPECT_FALSE(field->isEnabled());
  send->click();
  EXPECT_TRUE(f.recorder.isRecording());

  f.viewModel.setSelectedChatID(telegramChat);
  EXPECT_EQ(send->property("symbol").toString(), "stop.circle.fill");
  ASSERT_TRUE(voicetest::waitForAudio(f.recorder, pulse));
  send->click();
  EXPECT_FALSE(f.recorder.isRecording());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !f.viewModel.pendingAttachments().isEmpty(); },
                                     recordingStepWaitMs));
  const ComposerAttachment &note = f.viewModel.pendingAttachments()[0];
  ASSERT_TRUE(std::holds_alternative<ComposerAttachment::Media>(note.kind));
  EXPECT_EQ(std::get<ComposerAttachment::Media>(note.kind).mediaKind, MessageMediaKind::voice);
  EXPECT_EQ(send->property("symbol").toString(), "paperplane.fill");
  EXPECT_EQ(field->placeholderText(), QString::fromUtf8("Add a caption…"));
  EXPECT_TRUE(field->isEnabled());
  EXPECT_FALSE(label->isVisible());
}
