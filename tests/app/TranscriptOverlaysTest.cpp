// What the pane raises over its transcript is seen on the display, in the drawing the process
// runs in: the test environment's software drawing, and OpenGL on its software rasteriser (the
// same tests run again with it, see CMakeLists.txt).
#include "ConversationPaneFixture.h"
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "app/AppPalettes.h"
#include "conversation/ComposerTextField.h"
#include "conversation/ContentUnavailableView.h"
#include "conversation/ConversationHeader.h"
#include "conversation/FileDropOverlay.h"
#include "core/SystemColors.h"
#include "transcript/AdiumMessageStyle.h"
#include "transcript/FileDropWebView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace {

using panetest::chat;
using panetest::ConversationPaneTest;
using panetest::messages;

// How far a pixel's colour is from another, summed over the channels.
int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

// The relative luminance of a colour, and the contrast of two, as the accessibility guidelines
// reckon them (text wants 4.5 against what is behind it).
double luminance(QRgb colour) {
  const auto linear = [](int channel) {
    const double value = channel / 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
         0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b) {
  const auto [darker, lighter] = std::minmax(luminance(a), luminance(b));
  return (lighter + 0.05) / (darker + 0.05);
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

// The colour most of `area` shows on the display: what a text there stands on.
QRgb groundShown(const QWidget &window, const QRect &area) {
  QHash<QRgb, int> counts;
  pixelsShown(window, area, [&](QRgb pixel) {
    ++counts[pixel];
    return false;
  });
  QRgb ground = 0;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most)
      std::tie(ground, most) = std::pair(it.key(), it.value());
  return ground;
}

class TranscriptOverlays : public ConversationPaneTest {
protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "the pictures are read from the X display";
  }
  void TearDown() override {
    if (lookChanged)
      AppPalettes::apply(false);
  }

  // What a script yields in the shown page, as text.
  QString pageText(const QString &script) {
    auto yielded = std::make_shared<std::optional<QVariant>>();
    pane->transcriptView()->page().runJavaScript(
        script, [yielded](const QVariant &value) { *yielded = value; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return yielded->has_value(); })) << "no answer";
    return yielded->value_or(QVariant()).toString();
  }

  // The empty chat's notice's title.
  const QLabel *noticeTitle() const {
    for (const QLabel *label : pane->emptyNotice().findChildren<QLabel *>())
      if (label->text() == pane->emptyNotice().title())
        return label;
    return nullptr;
  }

  // A message style of the test's own with this main sheet.
  AdiumMessageStyle writtenStyle(const QString &name, const QString &css) {
    const QString bundle = messagestylefixture::writeBundle(
        styles.filePath(name + QStringLiteral(".quorvexview")),
        {messagestylefixture::identified(QStringLiteral("org.example.") + name, name)});
    emoticonfixture::writeFile(bundle + QStringLiteral("/Contents/Resources/main.css"),
                               css.toUtf8());
    const std::optional<AdiumMessageStyle> read = AdiumMessageStyleBundle::read(bundle);
    EXPECT_TRUE(read.has_value());
    return read.value_or(AdiumMessageStyle());
  }
  // Makes the pane anew in the light or dark look, over the installed style when one is given
  // (the built-in page otherwise), as the window makes it after a change of either.
  void remakePane(bool dark, const std::optional<AdiumMessageStyle> &installed = std::nullopt) {
    pane.reset();
    lookChanged = true;
    AppPalettes::apply(dark);
    ConversationViewSeams seams;
    MessageViewStyle style = MessageViewStyle::nightShiftMoonstone;
    seams.pageWriter = BuiltInTranscriptPageWriter::writer();
    if (installed) {
      preferences->setString(QLatin1String(ConversationView::messageViewStyleKey),
                             messagestylefixture::selection(*installed));
      seams.pageWriter = messagestylefixture::installedStyleWriter(*installed);
      style = MessageViewStyle::adiumMessageStyle;
    }
    pane = std::make_unique<ConversationView>(viewModel, session, emoticons, style, *preferences,
                                              std::move(seams));
    pane->resize(700, 600);
    pane->show();
  }

  QTemporaryDir styles;
  bool lookChanged = false;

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
  const QLabel *title = noticeTitle();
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

// The notice reads over a page of any colour an installed style gives it: a navy page in the
// light look (whose text is black) and a pale teal one in the dark look (whose text is white).
// Its title's text stands out from what is right behind it as text must.
TEST_F(TranscriptOverlays, AnEmptyChatsNoticeReadsOverTheStylesPage) {
  const struct {
    const char *name;
    bool dark;
    const char *page;
  } cases[] = {{"NavyInTheLightLook", false, "#000080"},
               {"PaleTealInTheDarkLook", true, "#c8ecec"}};
  for (const auto &page : cases) {
    SCOPED_TRACE(page.name);
    remakePane(page.dark, writtenStyle(QLatin1String(page.name),
                                       QStringLiteral("body{background:%1;}").arg(page.page)));
    Chat empty = chat("100", "#quiet");
    empty.emptyConversationText = QStringLiteral("Waiting for new messages in #quiet.");
    ASSERT_TRUE(showOnDisplay(empty));
    ASSERT_TRUE(pane->emptyNotice().isVisible());
    const QLabel *title = noticeTitle();
    ASSERT_NE(title, nullptr);
    const QRect area(title->mapTo(pane.get(), QPoint(0, 0)), title->size());
    QRgb ground = 0;
    int readable = 0;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
          ground = groundShown(*pane, area);
          readable =
              pixelsShown(*pane, area, [&](QRgb pixel) { return contrast(pixel, ground) >= 4.5; });
          return readable > 30;
        },
        10000))
        << "\"No messages yet\" shows " << readable << " readable pixels over #" << std::hex
        << (ground & 0xffffff);
  }
}

// The page's scroll bar follows the look, on the built-in page and on an installed style's,
// whose own colours stay as it gives them and whose text without a colour stays black, as its
// author saw it on its light ground: no light strip beside a dark page in the dark look.
TEST_F(TranscriptOverlays, ThePagesScrollBarFollowsTheLook) {
  const AdiumMessageStyle installed =
      writtenStyle(QStringLiteral("Plain"),
                   QStringLiteral("body{background:#fafafa;} #Chat div{min-height:80px;}"));
  for (const bool withStyle : {false, true})
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(withStyle ? "installed style" : "built-in page") +
                   (dark ? ", dark look" : ", light look"));
      remakePane(dark, withStyle ? std::optional(installed) : std::nullopt);
      ASSERT_TRUE(showOnDisplay(chat("100", "Ada", messages(80))));
      EXPECT_EQ(pageText(QStringLiteral("getComputedStyle(document.documentElement).colorScheme")),
                dark ? "dark" : "light");
      if (withStyle) {
        EXPECT_EQ(pageText(QStringLiteral("getComputedStyle(document.body).backgroundColor")),
                  "rgb(250, 250, 250)");
        EXPECT_EQ(pageText(QStringLiteral("getComputedStyle(document.body).color")),
                  "rgb(0, 0, 0)");
      }
      // The scroll bar's track: a strip down the transcript's right edge, above the thumb (the
      // page shows its newest messages, at the bottom).
      const QWidget &transcript = *pane->transcriptView();
      const QPoint topRight = transcript.mapTo(pane.get(), QPoint(transcript.width() - 8, 0));
      const QRect track(topRight.x(), topRight.y() + transcript.height() / 5, 4,
                        transcript.height() / 5);
      // Dark: no pixel of it lighter than a dark grey.
      double lightest = 0;
      EXPECT_TRUE(testsupport::waitUntil(
          [&] {
            lightest = 0;
            pixelsShown(*pane, track, [&](QRgb pixel) {
              lightest = std::max(lightest, luminance(pixel));
              return false;
            });
            return dark ? lightest < 0.2 : lightest > 0.5;
          },
          10000))
          << "the track's lightest pixel has the luminance " << lightest;
    }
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

// A drag begun in the app (as the web view begins one for the page: a message wrapped in a link
// to a local file, or a page's dragstart that names one) raises no overlay and queues nothing
// wherever it is let go: on the transcript, on the pane or on the composer. The same files from
// the desktop do.
TEST_F(TranscriptOverlays, ADragBegunInTheAppQueuesNoFile) {
  ASSERT_TRUE(showOnDisplay(chat("100", "Ada", messages(2))));
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("report.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%PDF-1.4\n");
  file.close();
  const QUrl url = QUrl::fromLocalFile(path);
  auto *field = pane->findChild<ComposerTextField *>(QStringLiteral("composerTextField"));
  ASSERT_TRUE(field);
  FileDropWebView &page = pane->transcriptView()->webView();
  const QList<QWidget *> targets{&page, static_cast<QWidget *>(&pane->header()), field->viewport()};
  const auto dropOn = [](QWidget &target, QMimeData &data) {
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &dropped);
  };
  auto *carried = new QMimeData;
  carried->setUrls({url});
  // The page's drag: its source is the web view, as the engine's is; it goes on while the
  // reader holds the button down.
  auto *drag = new QDrag(&page);
  drag->setMimeData(carried);
  QWindow *window = pane->window()->windowHandle();
  ASSERT_TRUE(window);
  const QPoint held = pane->header().mapTo(pane->window(), QPoint(5, 5));
  QTest::mousePress(window, Qt::LeftButton, {}, held);
  bool dragging = false;
  bool overlay = false;
  QTimer::singleShot(0, [&] {
    const QDropEvent probe(QPointF(), Qt::CopyAction, carried, Qt::LeftButton, Qt::NoModifier);
    dragging = probe.source() != nullptr;
    for (QWidget *target : targets) {
      dropOn(*target, *carried);
      overlay = overlay || pane->dropOverlay().isVisible();
    }
    QDrag::cancel();
  });
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
  QTest::mouseRelease(window, Qt::LeftButton, {}, held);
  ASSERT_TRUE(dragging);
  EXPECT_FALSE(overlay);
  ASSERT_TRUE(testsupport::waitUntil([this] { return pane->attachmentIntake().isIdle(); }));
  EXPECT_EQ(queued(), QStringList());

  QMimeData desktop;
  desktop.setUrls({url});
  dropOn(page, desktop);
  ASSERT_TRUE(testsupport::waitUntil([this] { return pane->attachmentIntake().isIdle(); }));
  EXPECT_EQ(queued(), QStringList{"document:report.pdf"});
}

} // namespace
