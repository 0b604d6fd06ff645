#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <optional>

// A PulseAudio of the test's own, run as the user on a private socket (never a system daemon):
// a null sink with a tone played into it, and a remap source over the sink's monitor as the
// default source, so that recording hears the tone. While it runs, this process's PulseAudio
// clients reach it through PULSE_SERVER. Stopped by the process ids it started.
class PulseAudioServer {
public:
  // Without the tone the source is silent in the strictest sense: it delivers no audio at all.
  explicit PulseAudioServer(bool playTone = true);
  ~PulseAudioServer();
  PulseAudioServer(const PulseAudioServer &) = delete;
  PulseAudioServer &operator=(const PulseAudioServer &) = delete;

  // Starts the daemon, the sources and the tone, and returns once the tone plays; false with the
  // reason in error().
  bool start();
  void stop();
  QString error() const { return error_; }
  QString serverAddress() const;
  // A client records from it: a source output that runs (not corked), as a playing pipeline's.
  bool hasRunningRecording();
  // The daemon's process, for a test that stops and continues it as a hung server would.
  qint64 daemonProcessId() const { return daemon_.processId(); }

private:
  bool pactl(const QStringList &arguments, QByteArray *output = nullptr);
  // A stream of the kind ("sink-inputs", "source-outputs") runs (is not corked).
  bool hasRunningStream(const QString &kind);
  bool writeTone(const QString &path, int seconds) const;

  // No spaces: module arguments and server addresses are split at them.
  QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/quorvex-pulse-XXXXXX")};
  QProcess daemon_;
  QProcess tone_;
  QByteArray savedServer_;
  bool hadServer_ = false;
  bool playTone_ = true;
  QString error_;
};

// What GStreamer's discoverer reads from a media file.
struct ProbedAudio {
  QString container;
  QString codec;
  int sampleRate = 0;
  int channels = 0;
  double seconds = 0;
  QString report; // the discoverer's whole output, for failure messages
};

// Runs gst-discoverer-1.0 on the file; none when it cannot read it.
std::optional<ProbedAudio> probeAudio(const QString &path);
