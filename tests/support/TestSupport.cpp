/*
 * Gives tests ways to wait, type and look at drawn pixels. The waits all rest on waitUntil(),
 * which runs the event loop between checks of a condition, so they need the application object and
 * report a timeout as false. The emoji check has its caller draw text into images and judges them
 * by colour and by the width of their ink.
 */
#include "support/TestSupport.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <gtest/gtest.h>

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
    // Checked once more, since the last wait may have overrun the deadline while the condition
    // came true.
    if (deadline.hasExpired())
      return condition();
    QTest::qWait(5);
  }
  return true;
}

bool activate(QWidget &window, int timeoutMs) {
  return waitUntil(
      [&window] {
        // Asked again on each round, as a single request may go unheeded.
        if (!window.isActiveWindow())
          window.activateWindow();
        return window.isActiveWindow();
      },
      timeoutMs);
}

bool letTheLoopTurn(int ticks, int timeoutMs) {
  // Each timeout shows that the loop got round to its timers once more; with 0 ticks it returns
  // without running the loop.
  int fired = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&fired] { ++fired; });
  ticker.start(1);
  return waitUntil([&] { return fired >= ticks; }, timeoutMs);
}

bool waitForTimer(int intervalMs, const std::function<void()> &whenDue, int timeoutMs) {
  bool fired = false;
  QTimer timer;
  timer.setSingleShot(true);
  // A coarse timer may be off by some 5 percent of its interval.
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    fired = true;
    if (whenDue)
      whenDue();
  });
  timer.start(intervalMs);
  // On a timeout the timer is destroyed with this call, so whenDue cannot run later on dead
  // references.
  return waitUntil([&fired] { return fired; }, timeoutMs);
}

quint16 freePort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0))
    return 0;
  // The listener closes on return, so the port is free only as of now and should be bound soon; 0
  // means none was found.
  return server.serverPort();
}

namespace {

bool isColourful(const QColor &pixel) {
  // Grey and black have no saturation and so never count, whatever their brightness.
  return pixel.hsvSaturationF() > 0.5 && pixel.valueF() > 0.4;
}

// How wide what is drawn in an image is: from its first column with ink to its last. Ink is
// darker than the background (the bottom-right pixel) or colourful; 0 when there is none.
int inkWidth(const QImage &image) {
  if (image.isNull())
    return 0;
  const qreal background = image.pixelColor(image.width() - 1, image.height() - 1).valueF();
  int first = -1;
  int last = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y) {
      const QColor pixel = image.pixelColor(x, y);
      // On a white background (1.0) ink has to be darker than 0.8, which leaves out the faintest
      // edges of smoothed glyphs.
      if (background - pixel.valueF() > 0.2 || isColourful(pixel)) {
        if (first < 0)
          first = x;
        last = x;
        // One pixel of ink settles the column.
        break;
      }
    }
  return first < 0 ? 0 : last - first + 1;
}

} // namespace

int colourfulPixels(const QImage &image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += isColourful(image.pixelColor(x, y));
  return count;
}

void expectEmojiSequencesDrawnWhole(const std::function<QImage(const QString &text)> &drawn) {
  const QString pictograph = QString::fromUtf8("\U0001F60E");
  const struct {
    const char *name;
    QString sequence;
    QString pictographs;
  } cases[] = {
      {"keycaps", QString::fromUtf8("1\uFE0F\u20E3 #\uFE0F\u20E3"), pictograph + u' ' + pictograph},
      {"a flag joined after the selector", QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308"),
       pictograph},
      {"a heart joined after the selector", QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525"),
       pictograph},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = drawn(c.sequence);
    EXPECT_GT(colourfulPixels(image), 10);
    // Drawn in pieces, a sequence is about twice as wide.
    const int width = inkWidth(drawn(c.pictographs));
    // With a reference 30 wide, 20 to 40 passes, while a sequence in two pieces comes to about 60.
    EXPECT_NEAR(inkWidth(image), width, width / 3);
  }
}

void typeCharacters(QWidget *widget, const QString &text) {
  // Split by grapheme, so that a surrogate pair or a joined emoji arrives in one key event. At the
  // end toNextBoundary() gives -1, which stops the loop.
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.sliced(start, end - start),
                        Qt::NoModifier);
    start = end;
  }
}

QImage grabInWindow(const QWidget &widget) {
  QWidget *window = widget.window();
  // Grabbing from the window includes what lies behind a widget that does not paint its own
  // background.
  return window->grab(QRect(widget.mapTo(window, QPoint(0, 0)), widget.size())).toImage();
}

} // namespace testsupport
