#include "support/TestSupport.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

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

bool letTheLoopTurn(int ticks, int timeoutMs) {
  int fired = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&fired] { ++fired; });
  ticker.start(1);
  return waitUntil([&] { return fired >= ticks; }, timeoutMs);
}

quint16 freePort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0))
    return 0;
  return server.serverPort();
}

int colourfulPixels(const QImage &image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.hsvSaturationF() > 0.5 && pixel.valueF() > 0.4)
        ++count;
    }
  return count;
}

} // namespace testsupport
