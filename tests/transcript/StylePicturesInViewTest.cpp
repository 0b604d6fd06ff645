/*
 * Measures what a message style's pictures cost the page's process. Each row of a table holds a
 * style's files and header; the fixture writes them out as a bundle, reads it back and shows it in
 * a real transcript view. The test opens an empty style first for a baseline, then the row's
 * style, and samples resident memory through /proc while a probe asks the page whether its
 * pictures have loaded. Rows are picked by index, so the table must come out the same each time it
 * is built.
 */
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "PictureFixture.h"
#include "support/MainThreadTurns.h"
#include "support/TestSupport.h"
#include "support/transcript/MinimalTranscriptPage.h"
#include "support/transcript/RecordingCallbacks.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/TranscriptWebPage.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

namespace pf = picturefixture;

// Upper limit on the wait in open() for a view to settle; a page that takes longer fails the test
// there.
constexpr int stylePicturesSettleMs = 20000;
// How long the engine is watched once the page has loaded what it asked for: it decodes and
// lays out what it was given in that time.
constexpr int stylePicturesWatchMs = 3000;
// What the page's process may hold above the same page with nothing hostile.
constexpr double stylePicturesAboveEmptyMB = 400;

// The five placeholders look alike and differ only by position, so their order must stay. The
// header's pictures come in ahead of the Chat element.
constexpr auto stylePicturesTemplate =
    "<html><head><base href=\"%@\"><style>%@ @import url('%@');</style></head><body>%@"
    "<div id=\"Chat\"></div>%@</body></html>";
// Left open: whoever uses it adds the closing tag. The default namespace is needed because a
// standalone SVG is parsed as XML. As this is a plain pointer, the first thing added to it has to
// be a QByteArray.
constexpr auto stylePicturesSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>";

// The resident memory of a process, in MB.
double stylePicturesResidentMB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  // A process that has gone reads as 0, which cannot lower the peak, since that is kept as a
  // maximum.
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  // The kernel gives the figure in kB: "VmRSS:   123456 kB" becomes "123456", then 120.6 MB.
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

// Groups `levels` deep, each of ten uses of the one before, from a rectangle "l0": l3 makes
// 2,221 elements, l4 22,221.
QByteArray stylePicturesNested(int levels) {
  // Each use counts for itself and for the copy it makes. With l0 as 1 element, l1 is 1 + 10 × (1
  // + 1) = 21, l2 is 1 + 10 × (1 + 21) = 221 and l3 is 1 + 10 × 222 = 2,221.
  QByteArray groups = "<rect id='l0' width='1' height='1'/>";
  for (int level = 1; level <= levels; ++level)
    groups += "<g id='l" + QByteArray::number(level) + "'>" +
              QByteArray("<use href='#l" + QByteArray::number(level - 1) + "'/>").repeated(10) +
              "</g>";
  return groups;
}

// A picture of width × height pixels in one colour, as format writes it: a small file of a big
// picture in one bit a pixel.
QByteArray stylePicturesSaved(int width, int height, const char *format,
                              QImage::Format pixels = QImage::Format_RGB32) {
  QImage image(width, height, pixels);
  // A new QImage's pixels are uninitialised; one colour makes the bytes repeatable and lets them
  // compress to almost nothing.
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Rows are filled by position in braces, so the order of the fields matters.
struct StylePicturesRow {
  // Also names the bundle and the test instance, so it must be unique and hold only letters,
  // digits and underscores.
  const char *name;
  QList<std::pair<QString, QByteArray>> files; // in the style's resources folder
  QString header;                              // Header.html
  // A JavaScript expression that must come out true; when empty, the check is skipped.
  QString shows = {};                          // what holds once the page shows them
};

// Real pictures, then rows of a few kilobytes each that made the engine take from half a
// gigabyte to gigabytes.
QList<StylePicturesRow> stylePicturesRows() {
  // The group is 300 elements, and each of the 299 uses adds 1 + 300. With the svg itself that
  // makes 1 + 300 + 299 × 301 = 90,300 elements a file, and the row shows three such files.
  const QByteArray nearCap = stylePicturesSvg + QByteArray("<g id='a'>") +
                             QByteArray("<rect width='1' height='1'/>").repeated(299) + "</g>" +
                             QByteArray("<use href='#a'/>").repeated(299) + "</svg>";
  // Eight uses of l4 build 8 × 22,222 = 177,776 elements on top of the definitions. No namespace
  // is declared, because the HTML parser supplies it.
  const QByteArray inline_ = "<svg width='10' height='10'><defs>" + stylePicturesNested(4) +
                             "</defs>" + QByteArray("<use href='#l4'/>").repeated(8) + "</svg>";
  // The defs element stays open so that a row can add one more rectangle. Its 90 uses then build
  // 90 × 2,222 = 199,980 elements, where a count that took the rectangle instead would find only
  // 180.
  const QByteArray defs = "<defs>" + stylePicturesNested(3);
  // Different queries on one file make different URLs, so the engine meets the picture twice. At
  // four bytes a pixel, a 16384 × 16384 screen is 1 GiB and the 8192 × 8192 PNG 256 MiB, though
  // that file stores one bit a pixel. Frames mark themselves in their onload handler, which the
  // test's probe looks for.
  return {
      {"RealPicturesShow",
       {{"photo.jpg", stylePicturesSaved(4000, 3000, "JPEG")},
        {"avatar.png", stylePicturesSaved(64, 64, "PNG")},
        {"icon.svg", stylePicturesSvg + QByteArray("<g id='dot'><circle r='2'/></g>") +
                         QByteArray("<use href='#dot'/>").repeated(20) + "</svg>"}},
       "<img id='photo' src='photo.jpg'><img id='avatar' src='avatar.png'>"
       "<img id='icon' src='icon.svg'><svg width='8' height='8'><use href='icon.svg#dot'/></svg>",
       "document.getElementById('photo').naturalWidth === 4000 &&"
       " document.getElementById('avatar').naturalWidth === 64 &&"
       " document.getElementById('icon').naturalWidth > 0 &&"
       " document.querySelector('svg use').getBBox().width > 0"},
      {"GifScreen",
       {{"screen.gif", pf::gif(16384, 16384, {{0, 0, 1, 1}})}},
       "<img src='screen.gif?1'><img src='screen.gif?2'>"},
      {"GifFrameOffset",
       {{"offset.gif", pf::gif(1, 1, {{8000, 8000, 1, 1}})}},
       "<img src='offset.gif?1'><img src='offset.gif?2'>"},
      {"PngUnderASheetsName",
       {{"bomb.css", stylePicturesSaved(8192, 8192, "PNG", QImage::Format_Mono)}},
       "<img src='bomb.css?1'><img src='bomb.css?2'>"},
      {"SvgNearTheElementCapThrice",
       {{"a.svg", nearCap}, {"b.svg", nearCap}, {"c.svg", nearCap}},
       "<img src='a.svg'><img src='b.svg'><img src='c.svg'>"},
      {"SvgInlineInATemplate", {}, QString::fromLatin1(inline_)},
      {"SvgPageInAFrame",
       {{"frame.html", "<html><body>" + inline_ + "</body></html>"}},
       "<iframe src='frame.html' onload='this.dataset.loaded = 1'></iframe>"},
      {"SvgUseOfAnotherFile",
       {{"icons.svg", stylePicturesSvg + QByteArray("<g id='big'>") +
                          QByteArray("<rect width='1' height='1'/>").repeated(2000) + "</g></svg>"},
        {"uses.svg",
         stylePicturesSvg + QByteArray("<use href='icons.svg#big'/>").repeated(100) + "</svg>"}},
       "<iframe src='uses.svg' onload='this.dataset.loaded = 1'></iframe>"},
      {"SvgDuplicateIds",
       {{"duplicate.svg", stylePicturesSvg + defs + "<rect id='l3'/></defs>" +
                              QByteArray("<use href='#l3'/>").repeated(90) + "</svg>"}},
       "<img src='duplicate.svg'>"},
      {"SvgHrefBesideXlinkHref",
       {{"hrefs.svg", stylePicturesSvg + defs + "<rect id='r'/></defs>" +
                          QByteArray("<use href='#l3' xlink:href='#r'/>").repeated(90) + "</svg>"}},
       "<img src='hrefs.svg'>"},
  };
}

// A style made of one hostile row, shown in a transcript view with the real engine: the page's
// process stays within a bound above the same page without it, the main thread keeps its turns
// short while the engine loads and draws, and the messages show.
class StylePicturesInView : public ::testing::TestWithParam<int> {
protected:
  StylePicturesInView() {
    input.page.chat.id = QStringLiteral("tg:9");
    input.page.chat.title = QStringLiteral("Ada");
    input.page.chat.messages = minimalTranscriptMessages(3);
    input.page.style = QStringLiteral("adiumMessageStyle");
    callbacks = recordingTranscriptCallbacks(calls);
  }
  // Closes the page while the folder, input and recorded calls it was opened with still exist.
  void TearDown() override { view.reset(); }

  // Can be called more than once in a test, given a different name each time, as all bundles share
  // one temporary folder. It returns void because the ASSERT macros require that.
  void open(const QString &name, const StylePicturesRow &row) {
    const QString bundle = messagestylefixture::writeBundle(
        folder.filePath(name + QStringLiteral(".quorvexview")),
        {messagestylefixture::identified(QStringLiteral("org.example.") + name, name)});
    // A copy, so the row stays as it was when the template and header join its files.
    QList<std::pair<QString, QByteArray>> files = row.files;
    files.append({QStringLiteral("Template.html"), stylePicturesTemplate});
    files.append({QStringLiteral("Header.html"), row.header.toUtf8()});
    for (const auto &[file, bytes] : files) {
      const QString path = bundle + "/Contents/Resources/" + file;
      emoticonfixture::makeFolder(QFileInfo(path).path());
      emoticonfixture::writeFile(path, bytes);
    }
    const std::optional<AdiumMessageStyle> read = AdiumMessageStyleBundle::read(bundle);
    ASSERT_TRUE(read.has_value());
    input.page.storedSelection = messagestylefixture::selection(*read);
    view = std::make_unique<WebMessageTranscriptView>(
        messagestylefixture::installedStyleWriter(*read), input, callbacks);
    view->resize(500, 400);
    view->show();
    ASSERT_TRUE(
        testsupport::waitUntil([this] { return view->isSettled(); }, stylePicturesSettleMs));
  }

  QTemporaryDir folder;
  TranscriptViewInput input;
  TranscriptCallbacks callbacks;
  QStringList calls;
  std::unique_ptr<WebMessageTranscriptView> view;
};

TEST_P(StylePicturesInView, ThePagesProcessStaysBounded) {
  const StylePicturesRow row = stylePicturesRows().at(GetParam());
  // Same template, messages and window size as the row's page, so the difference in memory comes
  // from the row.
  open(QStringLiteral("Empty"), {"empty", {}, QString()});
  QTest::qWait(1000);
  const double emptyMB = stylePicturesResidentMB(view->page().renderProcessPid());
  // The baseline page is closed before the row's page opens, so the two are not alive together.
  view.reset();

  open(QLatin1String(row.name), row);
  const qint64 pid = view->page().renderProcessPid();
  // Asked for without waiting: the probe answers between turns.
  bool loaded = false;
  QTimer probe;
  // An image is also complete when its load failed, so a refused picture does not hold up the
  // test. A page with neither images nor frames passes at once, since every() is true of an empty
  // list.
  QObject::connect(&probe, &QTimer::timeout, [&] {
    view->page().runJavaScript(
        QStringLiteral("[...document.images].every((i) => i.complete) &&"
                       " [...document.querySelectorAll('iframe')].every((f) => f.dataset.loaded)"),
        0, [&loaded](const QVariant &result) { loaded = loaded || result.toBool(); });
  });
  probe.start(100);
  double peakMB = 0;
  QElapsedTimer sinceLoaded;
  // The condition does the sampling too: each call updates the peak. The clock starts at the first
  // call that finds the page loaded, and the watch ends 3,000 ms later, so that decoding and
  // layout after the load count towards the peak.
  const testsupport::TurnCost longest = testsupport::longestTurnUntil(
      [&] {
        peakMB = std::max(peakMB, stylePicturesResidentMB(pid));
        if (loaded && !sinceLoaded.isValid())
          sinceLoaded.start();
        return sinceLoaded.isValid() && sinceLoaded.elapsed() >= stylePicturesWatchMs;
      },
      120000);
  probe.stop();
  std::printf("%s: the page's process held %.0f MB at most, %.0f MB above an empty page's; "
              "longest main-thread turn %s\n",
              row.name, peakMB, peakMB - emptyMB, longest.text().c_str());
  EXPECT_TRUE(loaded);
  if (!row.shows.isEmpty()) {
    EXPECT_TRUE(runInPage(view->page(), row.shows).toBool());
  }
  // With an empty page at 150 MB, for example, the row's peak must stay under 550 MB.
  EXPECT_LT(peakMB - emptyMB, stylePicturesAboveEmptyMB);
  EXPECT_TRUE(testsupport::withinTurnBounds(longest)) << longest.text();
  EXPECT_TRUE(runInPage(view->page(), QStringLiteral("['m-1', 'm-2', 'm-3'].every((id) =>"
                                                     " document.getElementById(id))"))
                  .toBool());
}

// Range leaves out its end, so the indices run from 0 to the last row and a new row is picked up
// without a change here.
INSTANTIATE_TEST_SUITE_P(StyleRows, StylePicturesInView,
                         ::testing::Range(0, int(stylePicturesRows().size())),
                         [](const ::testing::TestParamInfo<int> &instance) {
                           return std::string(stylePicturesRows().at(instance.param).name);
                         });

} // namespace
