#include "transcript/StickerPlaybackHTML.h"

#include "support/transcript/WebPageHarness.h"

#include <QRegularExpression>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray stickerTestGzip(const QByteArray &data) {
  z_stream stream{};
  // 16 added to the window bits asks for the gzip framing rather than zlib's.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  stream.avail_in = uInt(data.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(qsizetype(stream.total_out));
  deflateEnd(&stream);
  return result == Z_STREAM_END ? out : QByteArray();
}

// A 100 × 100 animation of one red square sliding right over 30 frames at 30 per second.
const QByteArray stickerTestLottie =
    R"({"v":"5.7.0","fr":30,"ip":0,"op":30,"w":100,"h":100,"assets":[],"layers":[{"ty":4,"ind":1,)"
    R"("ip":0,"op":30,"st":0,"sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":1,"k":[)"
    R"({"t":0,"s":[20,50,0],"i":{"x":[0.5],"y":[0.5]},"o":{"x":[0.5],"y":[0.5]}},{"t":29,"s":[80,50,)"
    R"(0]}]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"shapes":[{"ty":"rc","d":1,"p":{)"
    R"("a":0,"k":[0,0]},"s":{"a":0,"k":[20,20]},"r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[1,0,0,)"
    R"(1]},"o":{"a":0,"k":100}}]}]})";

// The animation padded with trailing blanks (still valid JSON) to exactly size bytes.
QByteArray stickerTestLottieOfSize(qsizetype size) {
  return stickerTestLottie + QByteArray(size - stickerTestLottie.size(), ' ');
}

QByteArray stickerTestWebm() {
  QFile file(QUORVEX_SOURCE_DIR "/tests/transcript/fixtures/sticker.webm");
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool stickerTestWrite(const QString &path, const QByteArray &content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

const QString stickerTestUnavailable = "<span>Sticker unavailable</span>";

// The page inside a frame's data URL.
QString stickerTestFramePage(const QString &frame) {
  const auto match = QRegularExpression("src='data:text/html;base64,([^']*)'").match(frame);
  return match.hasMatch() ? QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1()))
                          : QString();
}

} // namespace

TEST(StickerPlayback, FrameForReadableFilesWithinTheLimit_SpanOtherwise) {
  QTemporaryDir dir;
  const QString atLimit = dir.filePath("at-limit.webm");
  const QString overLimit = dir.filePath("over-limit.webm");
  const QString animated = dir.filePath("sticker.tgs");
  ASSERT_TRUE(stickerTestWrite(atLimit, QByteArray(StickerPlaybackHTML::maximumFileSize, 'v')));
  ASSERT_TRUE(
      stickerTestWrite(overLimit, QByteArray(StickerPlaybackHTML::maximumFileSize + 1, 'v')));
  ASSERT_TRUE(stickerTestWrite(animated, stickerTestGzip(stickerTestLottie)));
  const QString noPlayer = dir.filePath("no-player.js");

  const struct {
    const char *name;
    QString path;
    StickerFormat format;
    QString player;
    bool frame;
  } cases[] = {
      {"video at the size limit", atLimit, StickerFormat::video, {}, true},
      {"video one byte over", overLimit, StickerFormat::video, {}, false},
      {"missing file", dir.filePath("missing.webm"), StickerFormat::video, {}, false},
      {"animated", animated, StickerFormat::animated, {}, true},
      {"animated without its player", animated, StickerFormat::animated, noPlayer, false},
      {"video without the player", atLimit, StickerFormat::video, noPlayer, true},
  };
  for (const auto &c : cases) {
    const QString frame = c.player.isEmpty()
                              ? StickerPlaybackHTML::frame(c.path, c.format)
                              : StickerPlaybackHTML::frame(c.path, c.format, c.player);
    if (c.frame)
      EXPECT_TRUE(frame.startsWith("<iframe class='animated-sticker'")) << c.name;
    else
      EXPECT_EQ(frame, stickerTestUnavailable) << c.name;
  }
}

TEST(StickerPlayback, FrameIsASandboxedDataPageThatReachesNothingOutside) {
  QTemporaryDir dir;
  const QString path = dir.filePath("sticker.webm");
  ASSERT_TRUE(stickerTestWrite(path, stickerTestWebm()));
  const QString frame = StickerPlaybackHTML::frame(path, StickerFormat::video);

  EXPECT_TRUE(frame.startsWith(
      "<iframe class='animated-sticker' title='Animated sticker' sandbox='allow-scripts' "
      "scrolling='no' style='display:block;width:160px;height:160px;border:0;pointer-events:none' "
      "src='data:text/html;base64,"))
      << frame.left(300).toStdString();
  EXPECT_TRUE(frame.endsWith("'></iframe>"));
  const QString page = stickerTestFramePage(frame);
  EXPECT_TRUE(page.startsWith("<!doctype html><head><meta http-equiv=\"Content-Security-Policy\" "
                              "content=\"default-src 'none'; script-src 'unsafe-inline'; "
                              "style-src 'unsafe-inline'; img-src data:; media-src data: blob:; "
                              "connect-src 'none'\">\n<style>"))
      << page.left(300).toStdString();
  EXPECT_EQ(page, StickerPlaybackHTML::html(stickerTestWebm(), StickerFormat::video));
  // A still sticker that strays here is written as a video, like every format but animated.
  EXPECT_EQ(StickerPlaybackHTML::html("x", StickerFormat::webp)->contains("<video "), true);
}

// The pages played in a real web engine, in a shown view: hidden pages neither animate nor
// autoplay.
class StickerPlaybackPage : public ::testing::Test {
protected:
  WebPageHarness harness;
  QWebEngineView view;

  void SetUp() override {
    view.setPage(&harness.page());
    view.resize(160, 160);
    view.show();
  }

  bool load(const QByteArray &data, StickerFormat format) {
    const std::optional<QString> page = StickerPlaybackHTML::html(data, format);
    return page && harness.loadHtml(*page);
  }
};

TEST_F(StickerPlaybackPage, PlaysALottieAnimation) {
  ASSERT_TRUE(load(stickerTestGzip(stickerTestLottie), StickerFormat::animated));
  EXPECT_TRUE(harness.waitFor("!!document.querySelector('#sticker > svg')"));
  // The player advanced past its first frame on its own.
  EXPECT_TRUE(harness.waitFor("lottie.getRegisteredAnimations()[0].currentFrame > 0"));
  EXPECT_EQ(harness.run("document.getElementById('sticker').textContent").toString(), "");
}

TEST_F(StickerPlaybackPage, PlaysAWebmVideoMutedInALoop) {
  ASSERT_TRUE(load(stickerTestWebm(), StickerFormat::video));
  // Playing on its own: time runs.
  EXPECT_TRUE(harness.waitFor("document.querySelector('video').currentTime > 0"));
  EXPECT_EQ(harness
                .run("const v = document.querySelector('video');"
                     "[v.videoWidth, v.videoHeight, v.muted, v.loop].join()")
                .toString(),
            "64,48,true,true");
  EXPECT_EQ(harness.run("document.scripts.length").toInt(), 0);
  EXPECT_EQ(harness.run("getComputedStyle(document.getElementById('sticker')).display").toString(),
            "none");
}

TEST_F(StickerPlaybackPage, AnimationsItCannotPlayShowUnavailable) {
  const QByteArray atLimit =
      stickerTestGzip(stickerTestLottieOfSize(StickerPlaybackHTML::maximumAnimationSize));
  const QByteArray overLimit =
      stickerTestGzip(stickerTestLottieOfSize(StickerPlaybackHTML::maximumAnimationSize + 1));
  const struct {
    const char *name;
    QByteArray data;
    bool plays;
  } cases[] = {
      {"decompressed at the size limit", atLimit, true},
      {"decompressed one byte over", overLimit, false},
      {"not gzip", stickerTestLottie, false},
      {"gzip cut short", stickerTestGzip(stickerTestLottie).left(40), false},
      {"not JSON", stickerTestGzip("{\"v\":"), false},
      {"JSON without an animation", stickerTestGzip("null"), false},
      {"JSON the player cannot set up", stickerTestGzip(R"({"w":1,"h":1,"layers":[null]})"), false},
      {"JSON that is no animation", stickerTestGzip("[]"), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(load(c.data, StickerFormat::animated));
    const QString shown = "document.getElementById('sticker').textContent";
    if (c.plays) {
      EXPECT_TRUE(harness.waitFor("!!document.querySelector('#sticker > svg')", 15000));
      EXPECT_EQ(harness.run(shown).toString(), "");
    } else {
      EXPECT_TRUE(harness.waitFor(shown + " === 'Sticker unavailable'", 15000))
          << harness.run(shown).toString().toStdString();
      EXPECT_EQ(harness.run("document.querySelectorAll('svg').length").toInt(), 0);
    }
  }
}
