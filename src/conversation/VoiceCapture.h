#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class BlockingCallThread;

// One recording from the default audio input into an MPEG-4 file of AAC audio, 44,100 Hz, one
// channel, through a GStreamer pipeline (source, conversion to mono at 44.1 kHz, AAC encoder,
// MP4 muxer, file). Every GStreamer call (initialising it, building, starting, ending and
// stopping the pipeline) runs on a thread of the capture's own: an audio server that stops
// answering holds that thread, never the main one. Answers come back to the main thread as
// signals; a capture that is gone by then hears nothing.
class VoiceCapture : public QObject {
  Q_OBJECT
public:
  static constexpr int sampleRate = 44100;
  static constexpr int channelCount = 1;
  // How long finishing may wait for the muxer to close the file with nothing encoded or written
  // meanwhile; a finish that keeps making progress gets up to finishWaitsAtMost such waits.
  static constexpr int finishWaitMs = 5000;
  static constexpr int finishWaitsAtMost = 12;

  explicit VoiceCapture(QObject *parent = nullptr);
  // Returns at once; the pipeline is stopped on the capture's thread, the file staying as far as
  // it was written.
  ~VoiceCapture() override;

  // Starts recording into the file at path, once per capture; started() answers.
  void start(const QString &path);
  // Ends the recording: the muxer writes its index and closes the file, then finished() tells
  // whether the file holds audio. Asked while still starting, the recording ends as soon as it
  // has begun (or fails with the start).
  void finish();
  // Stops the recording and removes its file, also one the pipeline opens only as a start that
  // was still under way ends; nothing is signalled afterwards.
  void discard();
  // The pipeline was started and is playing (or was, until it ended).
  bool hasStarted() const { return hasStarted_; }

signals:
  // The answer to start(): ok when the pipeline plays.
  void started(bool ok);
  // The answer to finish(): ok when the file was closed with encoded audio in it.
  void finished(bool ok);
  // A pipeline error while recording, before finish(): the recording is over.
  void failed();

private:
  struct Pipeline;
  enum class Phase { idle, starting, recording, finishing, over };

  void handleStarted(bool ok);
  void handleBusMessage(int kind);
  void sendEndOfStream();
  void end(bool ok);
  void finishWaitEnded();
  void discardPipeline();

  std::unique_ptr<BlockingCallThread> thread_;
  std::shared_ptr<Pipeline> pipeline_;
  QTimer finishWait_;
  Phase phase_ = Phase::idle;
  bool finishAsked_ = false;
  qint64 finishProgress_ = 0;
  int finishWaits_ = 0;
  bool hasStarted_ = false;
  bool errorWhileStarting_ = false;
  QString path_;
};
