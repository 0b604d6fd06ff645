// What the pane raises over its transcript is seen on the display, in the drawing the process
// runs in: the test environment's software drawing, and OpenGL on its software rasteriser (the
// same tests run again with it, see CMakeLists.txt).
#include "ConversationPaneFixture.h"
#include "conversation/ContentUnavailableView.h"
#include "conversation/FileDropOverlay.h"
#include "core/SystemColors.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScreen>

namespace {

using panetest::chat;
using panetest::ConversationPaneTest;
using panetest::messages;

// How far a pixel's colour is from another, summed over the channels.
int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

// The pixels of `area` (in the window's coordinates) the predicate takes, as the display shows
// the window now.
template <class Take> int pixelsShown(const QWidget &window, const QRect &area, Take take) {
  const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (shown.valid(x, y) && take(shown.pixel(x, y)))
        ++count;
  return count;
}

class TranscriptOverlays : public ConversationPaneTest {
protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "the pictures are read from the X display";
  }

  // Shows the chat and waits until the page's own frame is on the display: the corner of the
  // transcript shows the style's background, no longer the window's (what is over the
  // transcript shows before the web view's first frame in any drawing).
  bool showOnDisplay(const Chat &shown) {
    show({shown}, shown.id);
    if (!settle())
      return false;
    const QRect corner(pane->transcriptView()->mapTo(pane.get(), QPoint(4, 4)), QSize(8, 8));
    const QRgb window = pane->palette().color(QPalette::Window).rgb();
    return testsupport::waitUntil(
        [&] {
          return pixelsShown(*pane, corner, [&](QRgb pixel) {
                   return distance(pixel, window) > 20;
                 }) == corner.width() * corner.height();
        },
        10000);
  }
};

// An empty chat's notice is drawn over its (empty) transcript: its title's text shows.
TEST_F(TranscriptOverlays, AnEmptyChatsNoticeShows) {
  Chat empty = chat("100", "#quiet");
  empty.emptyConversationText = QStringLiteral("Waiting for new messages in #quiet.");
  ASSERT_TRUE(showOnDisplay(empty));
  ASSERT_TRUE(pane->emptyNotice().isVisible());
  const QLabel *title = nullptr;
  for (const QLabel *label : pane->emptyNotice().findChildren<QLabel *>())
    if (label->text() == pane->emptyNotice().title())
      title = label;
  ASSERT_NE(title, nullptr);
  const QRect area(title->mapTo(pane.get(), QPoint(0, 0)), title->size());
  const QRgb text = title->palette().color(QPalette::WindowText).rgb();
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        return pixelsShown(*pane, area, [&](QRgb pixel) { return distance(pixel, text) < 60; }) >
               30;
      },
      10000))
      << "\"No messages yet\" is not on the display";
}

// A drag of files over the pane shows the overlay's centred caption over the transcript.
TEST_F(TranscriptOverlays, TheDropOverlaysCaptionShows) {
  ASSERT_TRUE(showOnDisplay(chat("100", "Ada", messages(2))));
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("report.pdf")))});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pane.get(), &enter);
  ASSERT_TRUE(pane->dropOverlay().isVisible());
  // The caption's band: the symbol, "Drop to attach" and its hint around the overlay's centre.
  const QPoint centre = pane->dropOverlay().geometry().center();
  const QRect band(centre.x() - 150, centre.y() - 40, 300, 80);
  const QRgb accent = SystemColors::accentBlue.rgb();
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        return pixelsShown(*pane, band, [&](QRgb pixel) { return distance(pixel, accent) < 60; }) >
               30;
      },
      10000))
      << "\"Drop to attach\" is not on the display";
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(pane.get(), &leave);
}

} // namespace
