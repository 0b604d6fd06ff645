/*
 * Points DBUS_SESSION_BUS_ADDRESS at a local socket in a temporary folder if listening on it
 * worked, and writes the saved value back on destruction.
 */
#include "support/SilentSessionBus.h"

#include <QFile>

namespace testsupport {

SilentSessionBus::SilentSessionBus() : savedAddress_(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
  const QString path = dir_.filePath(QStringLiteral("bus"));
  if (server_.listen(path))
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(path));
}

SilentSessionBus::~SilentSessionBus() {
  qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_);
}

} // namespace testsupport
