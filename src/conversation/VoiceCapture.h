#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

// One recording from the default audio input into an MPEG-4 file of AAC audio, 44,100 Hz, one
// channel, through a GStreamer pipeline (source, conversion to mono at 44.1 kHz, AAC encoder,
// MP4 muxer, file). GStreamer's threads only count encoded buffers and relay bus messages; the
// relayed messages are handled on the main thread.
class VoiceCapture : public QObject {
  Q_OBJECT
public:
  static constexpr int sampleRate = 44100;
  static constexpr int channelCount = 1;
  // How long finishing may wait for the muxer to close the file.
  static constexpr int finishWaitMs = 5000;

  explicit VoiceCapture(QObject *parent = nullptr);
  // Stops the pipeline at once; the file stays as far as it was written.
  ~VoiceCapture() override;

  // Starts recording into the file at path; false, with nothing left running, when GStreamer,
  // one of its elements or the audio input is missing, or the pipeline refuses to start.
  bool start(const QString &path);
  // Ends the recording: the muxer writes its index and closes the file, then finished() tells
  // whether the file holds audio. Does nothing unless recording.
  void finish();

signals:
  // The answer to finish(): ok when the file was closed with encoded audio in it.
  void finished(bool ok);
  // A pipeline error while recording, before finish(): the recording is over.
  void failed();

private:
  struct Pipeline;
  void handleBusMessage(int kind);
  void end(bool ok);

  std::shared_ptr<Pipeline> pipeline_;
  QTimer finishWait_;
  bool finishing_ = false;
};
