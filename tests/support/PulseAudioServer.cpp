/*
 * Runs a private pulseaudio daemon as a child process and builds its sound graph from module
 * arguments and pactl calls: a null sink, the remapped monitor "mic" as default source and, if
 * asked for, paplay feeding the sink. start() goes stage by stage, as each needs the one before:
 * daemon launched, PULSE_SERVER set, daemon answering, source made, tone written and heard. stop()
 * ends both processes and puts PULSE_SERVER back as the constructor found it. probeAudio() stands
 * apart and picks its fields out of the text report of gst-discoverer-1.0.
 */
#include "support/PulseAudioServer.h"

#include "support/TestSupport.h"

#include <QDataStream>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <QtMath>

namespace {

constexpr int toneRate = 44100;
// The file is played once, not looped, so a recording made more than two minutes after start()
// hears no tone.
constexpr int toneSeconds = 120;
constexpr double toneFrequency = 440.0;
// How long the daemon, paplay and pactl may take to answer: far above what a starved machine
// takes.
constexpr int readyWaitMs = 60000;

QString socketPath(const QTemporaryDir &dir) {
  return dir.filePath(QStringLiteral("native"));
}

} // namespace

PulseAudioServer::PulseAudioServer(bool playTone) : playTone_(playTone) {
  // Kept beside the value because qgetenv() gives empty bytes both for an unset and for an empty
  // variable, and stop() must tell them apart.
  hadServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
  savedServer_ = qgetenv("PULSE_SERVER");
}

PulseAudioServer::~PulseAudioServer() {
  stop();
}

QString PulseAudioServer::serverAddress() const {
  return QStringLiteral("unix:") + socketPath(dir_);
}

bool PulseAudioServer::start() {
  // The assignment binds tighter than the comma, so this form, used throughout start(), stores the
  // reason and returns false.
  if (!dir_.isValid())
    return error_ = QStringLiteral("no temporary folder"), false;
  // The folder becomes XDG_RUNTIME_DIR below, which by its standard is open to its owner alone.
  QFile::setPermissions(dir_.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Everything the daemon keeps goes into the test's folder.
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
  environment.insert(QStringLiteral("HOME"), dir_.path());
  environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath(QStringLiteral("run")));
  environment.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.filePath(QStringLiteral("state")));
  environment.remove(QStringLiteral("PULSE_SERVER"));
  // Off the session bus: daemons of tests that run side by side would claim the same name
  // there. Without a display it cannot start a bus of its own either.
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  environment.remove(QStringLiteral("DISPLAY"));
  daemon_.setProcessEnvironment(environment);
  // The daemon's error output joins its standard output, so that readAll() below can put its
  // messages into error_.
  daemon_.setProcessChannelMode(QProcess::MergedChannels);
  // "-n" skips the default script, so the daemon starts with just the two modules named here.
  // Without forking, the process id held by daemon_ stays the daemon's own, which stop() and
  // daemonProcessId() rely on. The idle time of -1 keeps it alive while no client is connected.
  daemon_.start(
      QStringLiteral("pulseaudio"),
      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
       QStringLiteral("--disable-shm"), QStringLiteral("-L"),
       QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socketPath(dir_),
       QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=null")});
  if (!daemon_.waitForStarted(readyWaitMs))
    return error_ = QStringLiteral("pulseaudio did not start"), false;
  // For the PulseAudio clients inside this process; pactl and paplay get the address as an
  // argument. It stays set when a later step fails, until stop() runs.
  qputenv("PULSE_SERVER", serverAddress().toUtf8());
  // A started process does not yet accept connections, so pactl is run until it succeeds. The
  // limit bounds the polling, not a single try: a pactl that hangs can take as long again.
  if (!testsupport::waitUntil([this] { return pactl({QStringLiteral("info")}); }, readyWaitMs))
    return error_ = QStringLiteral("pulseaudio never answered: ") +
                    QString::fromLocal8Bit(daemon_.readAll()),
           false;
  // "null.monitor" is the monitor of the sink named on the daemon's command line. The source has
  // to exist before it can be made the default, hence the order.
  if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
              QStringLiteral("master=null.monitor"), QStringLiteral("source_name=mic")}) ||
      !pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")}))
    return error_ = QStringLiteral("the remap source could not be made"), false;

  if (!playTone_)
    return true;
  const QString tone = dir_.filePath(QStringLiteral("tone.wav"));
  if (!writeTone(tone, toneSeconds))
    return error_ = QStringLiteral("the tone could not be written"), false;
  // A short latency keeps the null sink rendering in small blocks: with paplay's default it
  // renders up to two seconds at once, and the monitor's first audio comes that late.
  tone_.start(QStringLiteral("paplay"),
              {QStringLiteral("--server=") + serverAddress(), QStringLiteral("--device=null"),
               QStringLiteral("--latency-msec=20"), tone});
  if (!tone_.waitForStarted(readyWaitMs))
    return error_ = QStringLiteral("paplay did not start"), false;
  // Ready once the tone plays: on a starved machine paplay's stream can come seconds later, and
  // a recording before it hears nothing.
  if (!testsupport::waitUntil([this] { return hasRunningStream(QStringLiteral("sink-inputs")); },
                              readyWaitMs))
    return error_ = QStringLiteral("the tone never played"), false;
  return true;
}

void PulseAudioServer::stop() {
  // The player goes first, while its server still runs. A process that never started is skipped,
  // so this also cleans up after a start() that failed halfway.
  for (QProcess *process : {&tone_, &daemon_}) {
    if (process->state() != QProcess::NotRunning) {
      process->terminate();
      // A daemon that a test has suspended does not act on the polite request; the kill ends it
      // even then.
      if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
      }
    }
  }
  if (hadServer_)
    qputenv("PULSE_SERVER", savedServer_);
  else
    qunsetenv("PULSE_SERVER");
}

bool PulseAudioServer::pactl(const QStringList &arguments, QByteArray *output) {
  QProcess process;
  process.start(QStringLiteral("pactl"),
                QStringList{QStringLiteral("--server=") + serverAddress()} + arguments);
  // A pactl that cannot be started, takes too long, crashes or exits with an error all count as
  // false. The wait comes first because the exit values mean nothing before the process has ended.
  const bool ok = process.waitForFinished(readyWaitMs) &&
                  process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  if (output)
    *output = process.readAllStandardOutput();
  return ok;
}

bool PulseAudioServer::hasRunningRecording() {
  return hasRunningStream(QStringLiteral("source-outputs"));
}

bool PulseAudioServer::hasRunningStream(const QString &kind) {
  QByteArray listing;
  // One uncorked stream of the kind is enough, whichever client owns it; a failed pactl counts as
  // none.
  return pactl({QStringLiteral("list"), kind}, &listing) && listing.contains("Corked: no");
}

bool PulseAudioServer::writeTone(const QString &path, int seconds) const {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  const quint32 samples = quint32(toneRate * seconds);
  // Mono with two bytes a sample: 44100 * 120 gives 5,292,000 samples and 10,584,000 bytes.
  const quint32 dataBytes = samples * 2;
  QDataStream out(&file);
  out.setByteOrder(QDataStream::LittleEndian);
  // Raw writes, because QDataStream's operator<< for a C string would put a length before the
  // text.
  out.writeRawData("RIFF", 4);
  // The size of all that follows this field: 4 bytes for "WAVE", 24 for the format chunk and 8 for
  // the data chunk's header make the 36.
  out << quint32(36 + dataBytes);
  out.writeRawData("WAVEfmt ", 8);
  // Chunk length 16, format 1 (PCM), one channel, the rate, 88200 bytes a second, 2 bytes a frame,
  // 16 bits a sample. The casts fix each field's width in the file.
  out << quint32(16) << quint16(1) << quint16(1) << quint32(toneRate) << quint32(toneRate * 2)
      << quint16(2) << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(dataBytes);
  QByteArray pcm(int(dataBytes), Qt::Uninitialized);
  auto *data = reinterpret_cast<qint16 *>(pcm.data());
  // The samples bypass the stream's byte order, so each is converted here. The peak of 12000 stays
  // well below the 32767 that 16 bits hold.
  for (quint32 i = 0; i < samples; ++i)
    data[i] =
        qToLittleEndian(qint16(12000 * qSin(2 * M_PI * toneFrequency * double(i) / toneRate)));
  out.writeRawData(pcm.constData(), pcm.size());
  return out.status() == QDataStream::Ok;
}

std::optional<ProbedAudio> probeAudio(const QString &path) {
  QProcess process;
  process.start(QStringLiteral("gst-discoverer-1.0"), {QStringLiteral("-v"), path});
  if (!process.waitForFinished(20000) || process.exitCode() != 0)
    return std::nullopt;
  const QString report = QString::fromUtf8(process.readAllStandardOutput());
  ProbedAudio audio;
  audio.report = report;
  // A pattern that is not found yields an empty string, which toInt() below turns into 0, so a
  // missing field never fails the probe.
  const auto capture = [&report](const QString &pattern) {
    return QRegularExpression(pattern).match(report).captured(1).trimmed();
  };
  audio.container = capture(QStringLiteral("container(?: #\\d+)?: ([^\\n]+)"));
  audio.codec = capture(QStringLiteral("audio codec: ([^\\n]+)"));
  // The stream's own caps, as the container describes it; the "Channels:" line is what a
  // decoder made of it (faad turns mono into two channels).
  const QString caps = capture(QStringLiteral("audio #\\d+: ([^\\n]+)"));
  audio.sampleRate =
      QRegularExpression(QStringLiteral("rate=\\(int\\)(\\d+)")).match(caps).captured(1).toInt();
  audio.channels = QRegularExpression(QStringLiteral("channels=\\(int\\)(\\d+)"))
                       .match(caps)
                       .captured(1)
                       .toInt();
  const QRegularExpressionMatch duration =
      QRegularExpression(QStringLiteral("Duration: (\\d+):(\\d+):([\\d.]+)")).match(report);
  // Hours, minutes and seconds with a fraction: "0:01:02.5" gives 0 + 60 + 2.5 = 62.5. Without the
  // line, seconds stays 0.
  if (duration.hasMatch())
    audio.seconds = duration.captured(1).toInt() * 3600 + duration.captured(2).toInt() * 60 +
                    duration.captured(3).toDouble();
  return audio;
}
