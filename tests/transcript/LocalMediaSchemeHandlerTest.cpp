#include "transcript/LocalMediaSchemeHandler.h"
#include "transcript/AdiumMessageStyleSheets.h"
#include "transcript/LocalMediaUrls.h"

#include "MessageStyleFixture.h"
#include "PictureFixture.h"
#include "core/HtmlEscaping.h"
#include "support/transcript/WebPageHarness.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

void PrintTo(const LocalMediaByteRange &range, std::ostream *out) {
  *out << range.first << '-' << range.last;
}

void PrintTo(const LocalMediaResponse &response, std::ostream *out) {
  *out << response.status << " offset " << response.offset << " length " << response.length;
  for (const auto &[name, value] : response.headers)
    *out << ", " << name.toStdString() << ": " << value.toStdString();
}

namespace {

QUrl localMediaTestUrl(const QString &token) {
  return QUrl(QStringLiteral("quorvex-media://local/") + token);
}

bool localMediaTestWrite(const QString &path, const QByteArray &content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

TEST(LocalMediaScheme, UrlCarriesAnyPathThere_AndBack) {
  // "?>>" and "~~~" encode to "/" and "+" in standard base64; the URL form must carry neither.
  for (const QString &path : {u"/home/a user/Pictures/photo 1.jpg"_qs, u"/tmp/Фото/写真 ü.png"_qs,
                              u"/x/?>>~~~.webm"_qs, u"/"_qs}) {
    SCOPED_TRACE(path.toStdString());
    const QUrl url = LocalMediaUrls::url(path);
    EXPECT_EQ(url.scheme(), "quorvex-media");
    EXPECT_EQ(url.host(), "local");
    EXPECT_FALSE(url.path().mid(1).contains(QRegularExpression("[^A-Za-z0-9_-]")))
        << url.path().toStdString();
    EXPECT_EQ(LocalMediaUrls::filePath(url), path);
  }
  // Relative references resolve against a folder's URL to the files inside it.
  const QString folder = u"/styles/Ünï Blue.quorvexview/Contents/Resources"_qs;
  EXPECT_EQ(LocalMediaUrls::filePath(
                LocalMediaUrls::folderUrl(folder).resolved(QUrl("Variants/Dark%20Blue.css"))),
            folder + "/Variants/Dark Blue.css");
}

TEST(LocalMediaScheme, FilePathRefusesOtherSchemesHostsAndBadTokens) {
  const QString token = LocalMediaUrls::url("/etc/hosts").path().mid(1);
  const QByteArray notUtf8 =
      QByteArray("\xff\xfe/x")
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  const struct {
    const char *name;
    QUrl url;
  } cases[] = {
      {"another host", QUrl("quorvex-media://remote/" + token)},
      {"another scheme", QUrl("file://local/" + token)},
      {"not base64", localMediaTestUrl("abc*def")},
      {"impossible length", localMediaTestUrl("abcde")},
      {"not UTF-8", localMediaTestUrl(QString::fromLatin1(notUtf8))},
      {"no token", localMediaTestUrl("")},
  };
  for (const auto &c : cases)
    EXPECT_EQ(LocalMediaUrls::filePath(c.url), std::nullopt) << c.name;
  EXPECT_EQ(LocalMediaUrls::filePath(localMediaTestUrl(token)), "/etc/hosts");
}

TEST(LocalMediaScheme, RangeHeadersPlanTheAnswer) {
  // Whole-file answers carry no Content-Range; the others are 206 with the range's bytes.
  const struct {
    std::optional<QString> header;
    qint64 size;
    std::optional<LocalMediaByteRange> range;
  } cases[] = {
      {std::nullopt, 1000, std::nullopt},
      {"bytes=100-", 1000, LocalMediaByteRange{100, 999}},
      {"bytes=100-50", 1000, LocalMediaByteRange{100, 100}},
      {"bytes=0-99999", 1000, LocalMediaByteRange{0, 999}},
      {"bytes=10-19", 1000, LocalMediaByteRange{10, 19}},
      {"bytes=999-999", 1000, LocalMediaByteRange{999, 999}},
      {"bytes=2000-", 1000, std::nullopt},
      {"bytes=1000-", 1000, std::nullopt},
      {"bytes=-100", 1000, std::nullopt},
      {"bytes=0-", 0, std::nullopt},
      {"Bytes=0-10", 1000, std::nullopt},
      {"bytes=10", 1000, std::nullopt},
      {"bytes=x-10", 1000, std::nullopt},
      {"bytes=99999999999999999999-", 1000, std::nullopt},
      {"bytes=10-x", 1000, LocalMediaByteRange{10, 999}},
      {"bytes=10-20,30-40", 1000, LocalMediaByteRange{10, 999}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.header.value_or("(none)").toStdString() + " of " + std::to_string(c.size));
    EXPECT_EQ(LocalMediaSchemeHandler::byteRange(c.header, c.size), c.range);
  }

  using Headers = QList<QPair<QByteArray, QByteArray>>;
  EXPECT_EQ(LocalMediaSchemeHandler::response(u"bytes=100-"_qs, 1000, "clip.mp4"),
            (LocalMediaResponse{206, 100, 900,
                                Headers{{"Content-Type", "video/mp4"},
                                        {"Content-Length", "900"},
                                        {"Accept-Ranges", "bytes"},
                                        {"Content-Range", "bytes 100-999/1000"}}}));
  EXPECT_EQ(LocalMediaSchemeHandler::response(u"bytes=-100"_qs, 1000, "data"),
            (LocalMediaResponse{200, 0, 1000,
                                Headers{{"Content-Type", "application/octet-stream"},
                                        {"Content-Length", "1000"},
                                        {"Accept-Ranges", "bytes"}}}));
  EXPECT_EQ(LocalMediaSchemeHandler::response(std::nullopt, 0, "empty.png"),
            (LocalMediaResponse{200, 0, 0,
                                Headers{{"Content-Type", "image/png"},
                                        {"Content-Length", "0"},
                                        {"Accept-Ranges", "bytes"}}}));
}

// Pages are UTF-8 whatever their markup says; other types go by their extension alone.
TEST(LocalMediaScheme, ContentTypeNamesUtf8ForPagesOnly) {
  const std::pair<const char *, const char *> cases[] = {
      {"page.html", "text/html; charset=utf-8"},
      {"Template.HTM", "text/html; charset=utf-8"},
      {"main.css", "text/css"},
      {"clip.mp4", "video/mp4"},
      {"no-extension", "application/octet-stream"},
  };
  for (const auto &[name, type] : cases)
    EXPECT_EQ(LocalMediaSchemeHandler::contentType(QLatin1String(name)), type) << name;
}

TEST(LocalMediaScheme, AllowListFollowsFilesThatAppearLater_AndRefusesWhatItCannotPlace) {
  QTemporaryDir dir;
  const QString later = dir.filePath("later.jpg");
  LocalMediaAllowList allowed;
  EXPECT_EQ(allowed.allow(later), LocalMediaUrls::url(later));
  EXPECT_FALSE(allowed.permits(later)) << "nothing to serve yet";
  ASSERT_TRUE(localMediaTestWrite(later, "jpg"));
  EXPECT_TRUE(allowed.permits(later));

  // The root as a style folder, and a relative path resolved against the working folder.
  allowed.allowFolder("/");
  EXPECT_FALSE(allowed.permits("/etc/hosts"));
  const QString working = QDir::currentPath();
  QDir::setCurrent(dir.path());
  EXPECT_FALSE(allowed.permits("later.jpg"));
  QDir::setCurrent(working);
}

// The handler answering a real page: what the page was given loads as <img>, <video> and
// XMLHttpRequest; every other path, however it is spelled, is not found.
class LocalMediaSchemePage : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString media, style, outside;
  LocalMediaSchemeHandler handler;
  WebPageHarness harness;

  void SetUp() override {
    media = dir.filePath("media");
    style = dir.filePath("style");
    outside = dir.filePath("outside");
    for (const QString &folder : {media, style + "/Variants", outside})
      ASSERT_TRUE(QDir().mkpath(folder));
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(media + "/photo.png"));
    ASSERT_TRUE(image.save(media + "/sibling.png"));
    ASSERT_TRUE(image.save(style + "/Variants/icon.png"));
    ASSERT_TRUE(QFile::copy(QUORVEX_SOURCE_DIR "/tests/transcript/fixtures/sticker.webm",
                            media + "/clip.webm"));
    ASSERT_TRUE(localMediaTestWrite(media + "/note.txt", "0123456789"));
    ASSERT_TRUE(localMediaTestWrite(media + "/empty.txt", ""));
    ASSERT_TRUE(localMediaTestWrite(style + "/Variants/Dark.css", "body{}"));
    ASSERT_TRUE(localMediaTestWrite(outside + "/secret.txt", "secret"));
    ASSERT_TRUE(QFile::link(outside + "/secret.txt", style + "/linked.css"));
    harness.installHandler(&handler);
  }

  // Loads a page file written into the style folder, as installed message styles have it, under
  // the folder's URL so that the style's own files are reached by relative references.
  bool loadPage(const QString &body) {
    if (!localMediaTestWrite(style + "/.page.html",
                             ("<html><head></head><body>" + body + "</body></html>").toUtf8()))
      return false;
    return harness.loadUrl(LocalMediaUrls::folderUrl(style).resolved(QUrl(".page.html")));
  }

  // An empty page of the style, which may load the style's folder and nothing else, counted
  // afresh.
  bool loadStylePage() {
    LocalMediaAllowList allowed;
    allowed.allowFolder(style);
    handler.setAllowList(allowed);
    handler.beginPage();
    return loadPage("");
  }

  // XMLHttpRequest: the engine's fetch() refuses custom schemes.
  QString fetched(const QUrl &url, const QString &range = {}) {
    harness.run("window.fetched = undefined; { const request = new XMLHttpRequest();"
                "request.open('GET', " +
                HtmlEscaping::scriptString(url.toString()) + ");" +
                (range.isEmpty() ? QString()
                                 : "request.setRequestHeader('Range', " +
                                       HtmlEscaping::scriptString(range) + ");") +
                "request.onload = () => { window.fetched = request.status + ' ' + "
                "request.responseText; };"
                "request.onerror = () => { window.fetched = 'failed'; };"
                "request.send(); }");
    if (!harness.waitFor("window.fetched !== undefined"))
      return "timed out";
    return harness.run("window.fetched").toString();
  }
};

TEST_F(LocalMediaSchemePage, ServesOnlyWhatThePageWasGiven) {
  LocalMediaAllowList allowed;
  allowed.allowFolder(style);
  const QUrl photo = allowed.allow(media + "/photo.png");
  const QUrl clip = allowed.allow(media + "/clip.webm");
  const QUrl note = allowed.allow(media + "/note.txt");
  const QUrl empty = allowed.allow(media + "/empty.txt");
  handler.setAllowList(allowed);
  const QUrl sibling = LocalMediaUrls::url(media + "/sibling.png");
  const QString outsideFile = QUrl::fromLocalFile(media + "/sibling.png").toString();
  ASSERT_TRUE(loadPage("<img id='photo' src='" + photo.toString() + "'><img id='sibling' src='" +
                       sibling.toString() + "'><img id='file' src='" + outsideFile +
                       "'><video id='clip' muted src='" + clip.toString() + "'></video>" +
                       "<img id='relative' src='Variants/icon.png'>"));

  EXPECT_TRUE(harness.waitFor("document.getElementById('photo').naturalWidth === 7"));
  EXPECT_TRUE(harness.waitFor("document.getElementById('clip').readyState >= 1"));
  EXPECT_EQ(harness.run("document.getElementById('clip').videoWidth").toInt(), 64);
  EXPECT_TRUE(harness.waitFor("document.getElementById('relative').naturalWidth === 7"));
  for (const char *id : {"sibling", "file"}) {
    const QString image = QStringLiteral("document.getElementById('%1')").arg(id);
    EXPECT_TRUE(harness.waitFor(image + ".complete")) << id;
    EXPECT_EQ(harness.run(image + ".naturalWidth").toInt(), 0) << id;
  }

  const struct {
    const char *name;
    QUrl url;
    QString expected;
  } requests[] = {
      {"a file the page was given", note, "200 0123456789"},
      {"an empty file", empty, "200 "},
      // A sheet is served flattened, after the rule that ends its imports.
      {"a sheet of the style folder", LocalMediaUrls::url(style + "/Variants/Dark.css"),
       QStringLiteral("200 ") + AdiumMessageStyleSheets::importsEnd + "\nbody{}"},
      {"a sibling of a given file", sibling, "failed"},
      {"a system file", LocalMediaUrls::url("/etc/passwd"), "failed"},
      {"a climb out of the style folder",
       LocalMediaUrls::url(style + "/Variants/../../outside/secret.txt"), "failed"},
      {"a link out of the style folder", LocalMediaUrls::url(style + "/linked.css"), "failed"},
      {"the style folder itself", LocalMediaUrls::url(style), "failed"},
      {"a token that is no path", localMediaTestUrl("not*base64"), "failed"},
      {"a link out of the style folder, by a relative reference",
       LocalMediaUrls::folderUrl(style).resolved(QUrl("linked.css")), "failed"},
      {"a file URL", QUrl::fromLocalFile(outside + "/secret.txt"), "failed"},
  };
  for (const auto &request : requests)
    EXPECT_EQ(fetched(request.url), request.expected) << request.name;

  // Media elements seek with ranges; the answer is the bytes asked for.
  EXPECT_EQ(fetched(note, "bytes=2-5"), "206 2345");
}

TEST_F(LocalMediaSchemePage, ANewAllowListTakesEffectForTheNextRequests) {
  const QString note = media + "/note.txt";
  LocalMediaAllowList first;
  first.allowFolder(style);
  first.allow(note);
  handler.setAllowList(first);
  ASSERT_TRUE(loadPage(""));
  EXPECT_EQ(fetched(LocalMediaUrls::url(note)), "200 0123456789");

  LocalMediaAllowList second;
  second.allowFolder(style);
  handler.setAllowList(second);
  EXPECT_EQ(fetched(LocalMediaUrls::url(note)), "failed");
  handler.allowList().allow(note);
  EXPECT_EQ(fetched(LocalMediaUrls::url(note)), "200 0123456789");
}

// What one page loads of its style's folder is bounded in all, every request counted: documents
// (sheets, scripts, SVG pictures, which the engine parses) by their own total, everything by
// another; SVG is capped as a document, not as a picture. The chat's files, given by name, count
// towards neither, and the next page starts afresh.
TEST_F(LocalMediaSchemePage, WhatAPageLoadsOfItsStyleIsBoundedInAll) {
  using Handler = LocalMediaSchemeHandler;
  static_assert(Handler::pageDocumentsCap == 4 * Handler::sheetCap &&
                Handler::pageCap == 2 * Handler::imageCap);
  const struct {
    const char *name;
    qint64 size;
    bool given;
    bool served;
  } files[] = {
      {"s1.css", Handler::sheetCap, false, true},
      {"s2.css", Handler::sheetCap, false, true},
      {"s3.js", Handler::sheetCap, false, true},
      {"a.svg", Handler::sheetCap / 2, false, true},
      {"huge.svg", Handler::sheetCap + 1, false, false},
      {"b.svg", Handler::sheetCap / 2, false, false}, // with the page itself, past the documents'
      {"one.png", Handler::imageCap, false, true},
      {"two.png", Handler::imageCap, false, false}, // past everything's
      {"photo.jpg", Handler::imageCap, true, true},
      {"face.woff2", Handler::fontCap, false, true},
      {"small.png", 1024, false, true},
  };
  LocalMediaAllowList allowed;
  allowed.allowFolder(style);
  for (const auto &file : files) {
    const QString path = (file.given ? media : style) + "/" + file.name;
    QFile written(path);
    // Sparse, but an SVG a drawing of its size.
    const QByteArray start = "<svg xmlns='http://www.w3.org/2000/svg'>", end = "</svg>";
    ASSERT_TRUE(written.open(QIODevice::WriteOnly) &&
                (!path.endsWith(".svg") ||
                 written.write(start + QByteArray(file.size - start.size() - end.size(), ' ') +
                               end) == file.size) &&
                written.resize(file.size))
        << file.name;
    if (file.given)
      allowed.allow(path);
  }
  handler.setAllowList(allowed);
  handler.beginPage();
  ASSERT_TRUE(loadPage(""));
  messagestylefixture::WarningLog warnings;
  const auto served = [this](const QString &path) {
    const QString answer = fetched(LocalMediaUrls::url(path), "bytes=0-1");
    EXPECT_TRUE(answer == "failed" || (answer.startsWith("206 ") && answer.size() == 6))
        << answer.toStdString();
    return answer != "failed";
  };
  for (const auto &file : files) {
    const QString path = (file.given ? media : style) + "/" + file.name;
    EXPECT_EQ(served(path), file.served) << file.name;
    EXPECT_EQ(warnings.has({path, "more than"}), !file.served) << file.name;
  }

  handler.beginPage();
  ASSERT_TRUE(loadPage(""));
  for (const char *name : {"two.png", "b.svg"})
    EXPECT_TRUE(served(style + "/" + name)) << name;
}

// A picture of the style's folder is weighed as the engine builds it: a raster picture is held
// to the picture cap also as it is drawn, four bytes a pixel, and counts towards the page's total
// as the larger of the two; an SVG picture is held to its elements with every <use> counted for
// what it repeats. A small file of a huge picture cannot fill the engine's memory or hold up the
// page. A picture whose size cannot be read is served only in a format whose size can be read (a
// broken one, which the engine cannot draw either, or one the engine does not take for a picture).
TEST_F(LocalMediaSchemePage, AStylesPicturesAreWeighedAsTheEngineBuildsThem) {
  using Handler = LocalMediaSchemeHandler;
  const auto picture = [this](const QString &name, int side) {
    QImage image(side, side, QImage::Format_Mono);
    image.fill(1);
    return image.save(style + "/" + name, "PNG");
  };
  // 4097 pixels a side take just over the cap drawn; 2900 a side a little over a quarter of it.
  ASSERT_TRUE(picture("bomb.png", 4097));
  for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
    ASSERT_TRUE(picture(name, 2900));
  ASSERT_LT(QFileInfo(style + "/bomb.png").size(), 1024 * 1024);
  ASSERT_TRUE(localMediaTestWrite(style + "/unknown.avif", picturefixture::avif(0, 0)));
  ASSERT_TRUE(localMediaTestWrite(style + "/broken.png", "not a picture"));
  // Ten uses of the group before, nine levels deep: a billion rectangles.
  QByteArray laughs = "<svg xmlns='http://www.w3.org/2000/svg'><defs><rect id='l0'/>";
  for (int level = 1; level <= 9; ++level) {
    laughs += "<g id='l" + QByteArray::number(level) + "'>";
    laughs += QByteArray("<use href='#l" + QByteArray::number(level - 1) + "'/>").repeated(10);
    laughs += "</g>";
  }
  ASSERT_TRUE(
      localMediaTestWrite(style + "/laughs.svg", laughs + "</defs><use href='#l9'/></svg>"));
  ASSERT_TRUE(localMediaTestWrite(style + "/drawing.svg",
                                  "<svg xmlns='http://www.w3.org/2000/svg'><defs><rect id='r'/>"
                                  "</defs><use href='#r'/><use href='#r'/></svg>"));
  const struct {
    const char *name;
    bool served;
  } files[] = {{"bomb.png", false},  {"a.png", true},       {"b.png", true},
               {"c.png", true},      {"d.png", false},      {"unknown.avif", false},
               {"broken.png", true}, {"laughs.svg", false}, {"drawing.svg", true}};
  static_assert(3 * 2900LL * 2900 * 4 <= Handler::pageCap &&
                4 * 2900LL * 2900 * 4 > Handler::pageCap);
  ASSERT_TRUE(loadStylePage());
  messagestylefixture::WarningLog warnings;
  for (const auto &file : files) {
    const QString path = style + "/" + file.name;
    EXPECT_EQ(fetched(LocalMediaUrls::url(path), "bytes=0-1").startsWith("206 "), file.served)
        << file.name;
    EXPECT_EQ(warnings.has({path, "may not load"}), !file.served) << file.name;
  }
}

// Groups `levels` deep, each of `uses` uses of the one before, from a rectangle "l0".
QByteArray localMediaTestNested(int levels, int uses, const char *attribute = "href") {
  QByteArray groups = "<rect id='l0'/>";
  for (int level = 1; level <= levels; ++level)
    groups +=
        "<g id='l" + QByteArray::number(level) + "'>" +
        QByteArray(QByteArray("<use ") + attribute + "='#l" + QByteArray::number(level - 1) + "'/>")
            .repeated(uses) +
        "</g>";
  return groups;
}

constexpr auto localMediaTestSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>";

// Files a hostile style ships, weighed as the engine takes them: a picture by its first bytes
// whatever its name, on the canvas the engine draws it on; SVG wherever it is (an SVG file, a
// page for a frame, what a <use> pulls in of another file), with ids and references read as the
// engine reads them, and counted towards the page's total. Pictures of a real chat's sizes pass.
TEST_F(LocalMediaSchemePage, PicturesAndSvgAreWeighedAsTheEngineTakesThem) {
  namespace pf = picturefixture;
  using Handler = LocalMediaSchemeHandler;
  QImage avatar(64, 64, QImage::Format_ARGB32);
  avatar.fill(Qt::blue);
  ASSERT_TRUE(avatar.save(style + "/avatar.png"));
  // 1 + 90 + 99 × 91 elements: near the cap of one document; two fit the page's total, not three.
  const QByteArray nearCap = localMediaTestSvg + QByteArray("<g id='a'>") +
                             QByteArray("<rect/>").repeated(89) + "</g>" +
                             QByteArray("<use href='#a'/>").repeated(99) + "</svg>";
  static_assert(2 * 9100 <= Handler::pageSvgElementsCap && 3 * 9100 > Handler::pageSvgElementsCap &&
                9100 <= Handler::svgElementCap);
  // 2,221 elements in l3, used ten times: some 24,000 as the engine reads either document.
  const QByteArray nested = localMediaTestNested(3, 10);
  const struct {
    const char *name;
    QByteArray bytes;
    bool served;
  } files[] = {
      {"screen.gif", pf::gif(16384, 16384, {{0, 0, 1, 1}}), false},
      {"offset.gif", pf::gif(1, 1, {{16000, 16000, 1, 1}}), false},
      {"avif.png", pf::avif(16384, 16384), false},
      {"webp.css", pf::webpExtended(8192, 8192), false},
      {"icon.woff2", pf::iconWithPng(8192, 8192), false},
      {"unreadable.png", pf::png(1, 1).left(14), false},
      {"photo.jpg", pf::jpeg(4000, 3000), true},
      {"sticker.webp", pf::webpLossless(512, 512), true},
      {"junk.png", "not a picture", true},
      {"near1.svg", nearCap, true},
      {"near2.svg", nearCap, true},
      {"near3.svg", nearCap, false},
      {"frame.html", "<html><body><svg>" + localMediaTestNested(4, 10) + "</svg></body></html>",
       false},
      {"icons.svg",
       localMediaTestSvg + QByteArray("<g id='big'>") + QByteArray("<rect/>").repeated(600) +
           "</g></svg>",
       true},
      {"uses.svg",
       localMediaTestSvg + QByteArray("<use href='icons.svg#big'/>").repeated(20) + "</svg>",
       false},
      {"duplicate.svg",
       localMediaTestSvg + ("<defs>" + nested + "<rect id='l3'/></defs>") +
           QByteArray("<use href='#l3'/>").repeated(10) + "</svg>",
       false},
      {"hrefs.svg",
       localMediaTestSvg + ("<defs>" + nested + "<rect id='r'/></defs>") +
           QByteArray("<use href='#l3' xlink:href='#r'/>").repeated(10) + "</svg>",
       false},
  };
  for (const auto &file : files)
    ASSERT_TRUE(localMediaTestWrite(style + "/" + file.name, file.bytes)) << file.name;
  ASSERT_TRUE(loadStylePage());
  messagestylefixture::WarningLog warnings;
  EXPECT_TRUE(fetched(LocalMediaUrls::url(style + "/avatar.png")).startsWith("200 "));
  // As the page reaches them, so that a reference resolves inside the style's folder.
  for (const auto &file : files) {
    const QString path = style + "/" + file.name;
    EXPECT_EQ(fetched(LocalMediaUrls::folderUrl(style).resolved(QUrl(file.name)), "bytes=0-1")
                  .startsWith("206 "),
              file.served)
        << file.name;
    EXPECT_EQ(warnings.has({path, "may not load"}), !file.served) << file.name;
  }
}

// A page loads each file up to the cap of its kind and no further, whatever part of it it asks
// for; only the page file and the chat's videos and sounds, given by name, stream at any size.
TEST_F(LocalMediaSchemePage, EachKindLoadsUpToItsCap) {
  constexpr qint64 huge = 200 * 1024 * 1024;
  const struct {
    const char *name;
    qint64 size;
    bool given; // by name; otherwise reached through the style folder
    bool served;
  } files[] = {
      {"main.css", LocalMediaSchemeHandler::sheetCap, false, true},
      {"Variants/Big.css", LocalMediaSchemeHandler::sheetCap + 1, false, false},
      {"custom.js", LocalMediaSchemeHandler::sheetCap + 1, false, false},
      {"Status.html", LocalMediaSchemeHandler::sheetCap + 1, false, false},
      {"background.png", LocalMediaSchemeHandler::imageCap, false, true},
      {"huge.png", huge, false, false},
      {"photo.jpg", huge, true, false},
      {"face.woff2", LocalMediaSchemeHandler::fontCap, false, true},
      {"huge.ttf", huge, false, false},
      {"sound.mp3", huge, false, false},
      {"clip.mp4", huge, true, true},
      {"transcript.html", huge, true, true},
      {"data.bin", LocalMediaSchemeHandler::otherCap + 1, true, false},
  };
  LocalMediaAllowList allowed;
  allowed.allowFolder(style);
  for (const auto &file : files) {
    const QString path = style + "/" + file.name;
    QFile written(path);
    // Sparse: the size costs no disk.
    ASSERT_TRUE(written.open(QIODevice::WriteOnly) && written.resize(file.size)) << file.name;
    if (file.given)
      allowed.allow(path);
  }
  handler.setAllowList(allowed);
  ASSERT_TRUE(loadPage(""));
  messagestylefixture::WarningLog warnings;
  for (const auto &file : files) {
    const QString path = style + "/" + file.name;
    // A sheet of the folder is served flattened: its first bytes are the rule that ends imports.
    const QString start = QString(file.name).endsWith(".css")
                              ? QString(AdiumMessageStyleSheets::importsEnd).left(2)
                              : QString(2, QChar(0));
    EXPECT_EQ(fetched(LocalMediaUrls::url(path), "bytes=0-1"),
              file.served ? QStringLiteral("206 ") + start : "failed")
        << file.name;
    EXPECT_EQ(warnings.has({path, "more than"}), !file.served) << file.name;
  }
}
