#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class VoiceCapture;

// Records voice notes for the composer: the first toggle asks for microphone access and starts
// recording, the next one stops and hands the finished file's path to the completion it was
// given. Counts whole seconds while recording and publishes the last failure as a sentence.
// Recordings go to a private folder (see VoiceNoteFolder); a recording that fails or holds no
// audio is never handed over.
class VoiceRecorder : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(qint64 elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
  Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY
                 errorMessageChanged)

public:
  using Completion = std::function<void(const QString &path)>;
  // Asks for microphone access; the answer may be given on any thread, once.
  using AccessRequest = std::function<void(std::function<void(bool granted)> answer)>;

  static constexpr auto accessRefusedError =
      "Microphone access is required to record a voice message.";
  static constexpr auto couldNotStartError = "The voice recording could not start.";
  static constexpr auto recordingFailedError = "The voice recording could not be saved.";
  static constexpr int tickMs = 1000;
  // How long a start may take before it counts as failed: a first start that scans an empty
  // plugin registry takes about two seconds, an audio server that stopped answering forever.
  static constexpr int startWaitMs = 5000;

  // Linux asks no permission for audio input: access is granted, and a missing input shows as
  // a recording that cannot start.
  static AccessRequest systemAccess();

  explicit VoiceRecorder(AccessRequest access = systemAccess(), const QString &folder = {},
                         int tickInterval = tickMs, QObject *parent = nullptr);
  // A recording under way is finished and handed to the discard hand-over when there is one;
  // otherwise it ends and its unfinished file is removed.
  ~VoiceRecorder() override;

  bool isRecording() const { return isRecording_; }
  qint64 elapsedSeconds() const { return elapsedSeconds_; }
  const std::optional<QString> &errorMessage() const { return errorMessage_; }
  void setErrorMessage(const std::optional<QString> &message);
  // The file of the recording under way; empty while idle.
  const QString &recordingPath() const { return recordingPath_; }

  // Stops when recording, else asks for access and starts. Only a stopping toggle's completion
  // is called: once, on the main thread, when the file is finished and holds audio.
  void toggle(Completion completion);
  // Where a recording under way goes when the recorder is discarded (the pane made anew): it is
  // finished and handed over as a stop would.
  void setDiscardHandOver(Completion completion) { discardHandOver_ = std::move(completion); }

signals:
  void isRecordingChanged();
  void elapsedSecondsChanged();
  void errorMessageChanged();

private:
  void requestPermissionAndStart();
  void start();
  void stop(Completion completion);
  void setIsRecording(bool recording);
  void setElapsedSeconds(qint64 seconds);
  void abandon(const QString &sentence);

  AccessRequest access_;
  QString folder_;
  bool isRecording_ = false;
  qint64 elapsedSeconds_ = 0;
  std::optional<QString> errorMessage_;
  VoiceCapture *capture_ = nullptr;
  QString recordingPath_;
  QTimer timer_;
  QTimer startWait_;
  Completion discardHandOver_;
};
