#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTest>

namespace testsupport {

TempPreferences::TempPreferences()
    : preferences(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.conf")))) {}

std::unique_ptr<Preferences> TempPreferences::reopen() const {
  preferences->sync();
  preferences->waitForWrites();
  return std::make_unique<Preferences>(path());
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired())
      return condition();
    QTest::qWait(5);
  }
  return true;
}

quint16 freePort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0))
    return 0;
  return server.serverPort();
}

} // namespace testsupport
