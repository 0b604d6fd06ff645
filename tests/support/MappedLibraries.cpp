/*
 * Reads a process's memory map as text and picks out the library names that show a web engine or
 * an OpenGL implementation is loaded.
 */
#include "support/MappedLibraries.h"

#include <QFile>
#include <QRegularExpression>

namespace testsupport {

QStringList mappedWebEngineAndOpenGL(qint64 pid) {
  // The underscore after libGLX and libEGL keeps the neutral dispatchers out: "libGLX_mesa.so.0"
  // yields "libGLX_mesa", while "libGLX.so.0" does not match.
  static const QRegularExpression wanted(QStringLiteral(
      R"((libQt6WebEngine\w*|libGLX_\w+|libEGL_\w+|libgallium[\w.-]*|libglapi|\w+_dri|)"
      R"(libLLVM[\w.-]*)\.so)"));
  QFile maps(pid ? QStringLiteral("/proc/%1/maps").arg(pid) : QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly))
    return {QStringLiteral("(no maps)")};
  QStringList found;
  QRegularExpressionMatchIterator matches = wanted.globalMatch(QString::fromUtf8(maps.readAll()));
  while (matches.hasNext()) {
    const QString name = matches.next().captured(1);
    if (!found.contains(name))
      found << name;
  }
  return found;
}

QStringList openGLDrivers(const QStringList &mapped) {
  QStringList drivers;
  for (const QString &name : mapped)
    if (!name.startsWith(QLatin1String("libQt6WebEngine")))
      drivers << name;
  return drivers;
}

} // namespace testsupport
