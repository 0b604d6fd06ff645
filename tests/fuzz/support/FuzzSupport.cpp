#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

void startApplication() {
  if (QCoreApplication::instance())
    return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // libFuzzer's own arguments stay out of Qt's sight.
  static int argc = 1;
  static char name[] = "quorvex-fuzz";
  static char *argv[] = {name, nullptr};
  static QGuiApplication *application = new QGuiApplication(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvex"));
  QCoreApplication::setApplicationName(QStringLiteral("Quorvex 5"));
  Q_UNUSED(application);
}

QString scratchFolder() {
  static const QTemporaryDir folder = [] {
    const QString shared = QStringLiteral("/dev/shm");
    const QFileInfo tmpfs(shared);
    const QString base = tmpfs.isDir() && tmpfs.isWritable() ? shared : QDir::tempPath();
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
  result.append(start <= input.size() ? input.sliced(start).toByteArray() : QByteArray());
  while (result.size() < count)
    result.append(QByteArray());
  return result;
}

void fail(const char *what, const QString &detail) {
  std::fprintf(stderr, "fuzz property failed: %s %s\n", what, qPrintable(detail));
  std::abort();
}

} // namespace fuzzsupport
