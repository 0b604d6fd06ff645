#include "conversation/VoiceRecorder.h"

#include "conversation/VoiceCapture.h"
#include "conversation/VoiceNoteFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

VoiceRecorder::AccessRequest VoiceRecorder::systemAccess() {
  return [](std::function<void(bool)> answer) { answer(true); };
}

VoiceRecorder::VoiceRecorder(AccessRequest access, const QString &folder, int tickInterval,
                             QObject *parent)
    : QObject(parent), access_(std::move(access)),
      folder_(folder.isEmpty() ? VoiceNoteFolder::defaultPath() : folder) {
  timer_.setInterval(tickInterval);
  connect(&timer_, &QTimer::timeout, this, [this] { setElapsedSeconds(elapsedSeconds_ + 1); });
  startWait_.setSingleShot(true);
  startWait_.setInterval(startWaitMs);
  connect(&startWait_, &QTimer::timeout, this,
          [this] { abandon(QString::fromLatin1(couldNotStartError)); });
}

VoiceRecorder::~VoiceRecorder() {
  timer_.stop();
  startWait_.stop();
  if (!capture_)
    return;
  if (discardHandOver_) {
    stop(std::move(discardHandOver_));
    return;
  }
  capture_->discard();
  delete capture_;
}

void VoiceRecorder::setErrorMessage(const std::optional<QString> &message) {
  errorMessage_ = message;
  emit errorMessageChanged();
}

void VoiceRecorder::setIsRecording(bool recording) {
  isRecording_ = recording;
  emit isRecordingChanged();
}

void VoiceRecorder::setElapsedSeconds(qint64 seconds) {
  elapsedSeconds_ = seconds;
  emit elapsedSecondsChanged();
}

void VoiceRecorder::toggle(Completion completion) {
  if (isRecording_) {
    stop(std::move(completion));
    return;
  }
  requestPermissionAndStart();
}

void VoiceRecorder::requestPermissionAndStart() {
  // The answer may come on any thread: it only queues a step for the main thread, which finds
  // out there whether the recorder still exists.
  QPointer<VoiceRecorder> recorder(this);
  access_([recorder](bool granted) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [recorder, granted] {
          if (!recorder)
            return;
          if (granted)
            recorder->start();
          else
            recorder->setErrorMessage(QString::fromLatin1(accessRefusedError));
        },
        Qt::QueuedConnection);
  });
}

void VoiceRecorder::start() {
  // Two answers to two quick toggles may both grant: one recording runs, never two.
  if (isRecording_)
    return;
  const auto fail = [this] { setErrorMessage(QString::fromLatin1(couldNotStartError)); };
  if (!VoiceNoteFolder::prepare(folder_))
    return fail();
  const std::optional<QString> path = VoiceNoteFolder::createRecordingFile(folder_);
  if (!path)
    return fail();
  capture_ = new VoiceCapture(this);
  recordingPath_ = *path;
  // The recording shows at once; a start that fails, or takes longer than any start should,
  // ends it with its sentence. A failure after the start ends it too; nothing is handed over.
  connect(capture_, &VoiceCapture::started, this, [this](bool ok) {
    startWait_.stop();
    if (!ok)
      abandon(QString::fromLatin1(couldNotStartError));
  });
  connect(capture_, &VoiceCapture::failed, this,
          [this] { abandon(QString::fromLatin1(recordingFailedError)); });
  capture_->start(*path);
  startWait_.start();

  setElapsedSeconds(0);
  setErrorMessage(std::nullopt);
  setIsRecording(true);
  timer_.start();
}

void VoiceRecorder::stop(Completion completion) {
  if (!capture_)
    return;
  VoiceCapture *capture = std::exchange(capture_, nullptr);
  const QString path = std::exchange(recordingPath_, QString());
  timer_.stop();
  startWait_.stop();
  setIsRecording(false);
  // The muxer closes the file on its own threads; the completion waits for that and for the
  // check that the file holds audio. The finishing capture stands on its own: the note is
  // handed over even when the recorder is gone by then.
  disconnect(capture, nullptr, this, nullptr);
  capture->setParent(nullptr);
  QPointer<VoiceRecorder> recorder(this);
  connect(capture, &VoiceCapture::finished, capture,
          [recorder, capture, path, completion = std::move(completion)](bool ok) {
            capture->deleteLater();
            if (!ok || QFileInfo(path).size() <= 0) {
              capture->discard();
              if (recorder)
                recorder->setErrorMessage(QString::fromLatin1(
                    capture->hasStarted() ? recordingFailedError : couldNotStartError));
              return;
            }
            if (completion)
              completion(path);
          });
  capture->finish();
}

void VoiceRecorder::abandon(const QString &sentence) {
  if (!capture_)
    return;
  capture_->discard();
  capture_->deleteLater();
  capture_ = nullptr;
  recordingPath_.clear();
  timer_.stop();
  startWait_.stop();
  setIsRecording(false);
  setErrorMessage(sentence);
}
