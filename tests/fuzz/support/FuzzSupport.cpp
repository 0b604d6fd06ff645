/*
 * Sets up the process for a fuzz target and gives the targets their common tools. libFuzzer calls
 * LLVMFuzzerInitialize once before the first input; it starts a Qt application without a display
 * and then runs the target's own preparation, which may already use the scratch folder and the
 * application. A failed property or a failed file operation ends in fail(), which aborts the
 * process.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

namespace {

// The readers log what they refuse; a run would spend its time writing that. Fatal messages
// still end the run.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::abort();
  }
}

void startApplication() {
  // Installed first, so that messages from the application's own start are held back too.
  qInstallMessageHandler(quietMessages);
  // The platform plugin is chosen while QGuiApplication is constructed, so the variable must be
  // set before; a value from outside is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // libFuzzer's own arguments stay out of Qt's sight.
  static int argc = 1;
  // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
  static char name[] = "quorvex-fuzz";
  static char *argv[] = {name, nullptr};
  static QGuiApplication *application = new QGuiApplication(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvex"));
  QCoreApplication::setApplicationName(QStringLiteral("Quorvex 5"));
  Q_UNUSED(application);
}

} // namespace

QString scratchFolder() {
  // scripts/fuzz names a folder it removes afterwards: a run that found a fault ends without
  // removing its own.
  static const QTemporaryDir folder = [] {
    QString base = qEnvironmentVariable("QUORVEX_FUZZ_SCRATCH");
    if (base.isEmpty()) {
      const QString shared = QStringLiteral("/dev/shm");
      const QFileInfo tmpfs(shared);
      base = tmpfs.isDir() && tmpfs.isWritable() ? shared : QDir::tempPath();
    }
    // Qt replaces the X's with a unique suffix, so runs side by side do not share a folder.
    return QTemporaryDir(base + QStringLiteral("/quorvex-fuzz-XXXXXX"));
  }();
  if (!folder.isValid())
    fail("no scratch folder");
  return folder.path();
}

void writeFile(const QString &path, QByteArrayView bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), bytes.size()) != bytes.size())
    fail("cannot write a scratch file", path);
}

// Gives exactly count pieces for a count of one or more. With a count of 2, an input of a, b and c
// with separators between them gives a, then b and c with their separator still inside; with a
// count of 3, a lone a is followed by two empty pieces.
QList<QByteArray> pieces(QByteArrayView input, qsizetype count) {
  QList<QByteArray> result;
  qsizetype start = 0;
  while (result.size() < count - 1) {
    const qsizetype end = input.indexOf(pieceSeparator, start);
    if (end < 0)
      break;
    result.append(input.sliced(start, end - start).toByteArray());
    start = end + 1;
  }
  // After a separator at the very end, start equals the size and the last piece is empty.
  result.append(start <= input.size() ? input.sliced(start).toByteArray() : QByteArray());
  while (result.size() < count)
    result.append(QByteArray());
  return result;
}

void fail(const char *what, const QString &detail) {
  std::fprintf(stderr, "fuzz property failed: %s %s\n", what, qPrintable(detail));
  // libFuzzer takes the abort as a crash and keeps the input that led to it.
  std::abort();
}

} // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::startApplication();
  // A target need not define prepareTarget, so its address is tested before the call.
  if (fuzzsupport::prepareTarget)
    fuzzsupport::prepareTarget();
  return 0;
}
