#include "transcript/StickerPlaybackHTML.h"
#include "transcript/LocalMediaAllowList.h"
#include "transcript/LocalMediaSchemeHandler.h"
#include "transcript/LocalMediaUrls.h"

#include "support/transcript/StickerFixture.h"
#include "support/transcript/WebPageHarness.h"

#include <QRegularExpression>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// The animation padded with trailing blanks (still valid JSON) to exactly size bytes.
QByteArray stickerTestLottieOfSize(qsizetype size) {
  return stickerfixture::lottie + QByteArray(size - stickerfixture::lottie.size(), ' ');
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

Message stickerTestMessage(const QString &path, StickerFormat format,
                           const QString &id = QStringLiteral("1")) {
  Message message;
  message.id = id;
  message.mediaKind = MessageMediaKind::sticker;
  message.mediaPath = path;
  message.stickerFormat = format;
  return message;
}

// The address a frame's markup gives it.
QUrl stickerTestFrameAddress(const QString &frame) {
  const auto match = QRegularExpression("src='([^']*)'").match(frame);
  return match.hasMatch() ? QUrl(match.captured(1), QUrl::StrictMode) : QUrl();
}

} // namespace

// The file is told apart by its size alone: nothing of it is read while the markup is written.
TEST(StickerPlayback, FrameForStickerFilesWithinTheLimit_SpanOtherwise) {
  QTemporaryDir dir;
  const QString atLimit = dir.filePath("at-limit.webm");
  const QString overLimit = dir.filePath("over-limit.webm");
  const QString empty = dir.filePath("empty.webm");
  const QString animated = dir.filePath("sticker.tgs");
  ASSERT_TRUE(stickerTestWrite(atLimit, QByteArray(StickerPlaybackHTML::maximumFileSize, 'v')));
  ASSERT_TRUE(
      stickerTestWrite(overLimit, QByteArray(StickerPlaybackHTML::maximumFileSize + 1, 'v')));
  ASSERT_TRUE(stickerTestWrite(empty, {}));
  ASSERT_TRUE(stickerTestWrite(animated, stickerfixture::gzip(stickerfixture::lottie)));

  const struct {
    const char *name;
    QString path;
    StickerFormat format;
    bool frame;
  } cases[] = {
      {"video at the size limit", atLimit, StickerFormat::video, true},
      {"video one byte over", overLimit, StickerFormat::video, false},
      {"empty file", empty, StickerFormat::video, false},
      {"missing file", dir.filePath("missing.webm"), StickerFormat::video, false},
      {"a folder", dir.path(), StickerFormat::video, false},
      {"animated", animated, StickerFormat::animated, true},
  };
  for (const auto &c : cases) {
    LocalMediaAllowList allowed;
    const QString frame =
        StickerPlaybackHTML::frame(stickerTestMessage(c.path, c.format), &allowed);
    if (c.frame) {
      EXPECT_TRUE(frame.startsWith("<iframe class='animated-sticker'")) << c.name;
      EXPECT_TRUE(allowed.permits(c.path)) << c.name;
    } else {
      EXPECT_EQ(frame, stickerTestUnavailable) << c.name;
      EXPECT_FALSE(allowed.permits(c.path)) << c.name;
    }
  }
}

// The markup holds the file's address on the media scheme, asking for its player, and nothing
// of the file itself; the scheme answers that address with the page that plays it.
TEST(StickerPlayback, FrameIsASandboxedPageTheMediaSchemeServes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("sticker.webm");
  ASSERT_TRUE(stickerTestWrite(path, stickerTestWebm()));
  LocalMediaAllowList allowed;
  const QString frame =
      StickerPlaybackHTML::frame(stickerTestMessage(path, StickerFormat::video), &allowed);

  EXPECT_TRUE(frame.startsWith(
      "<iframe class='animated-sticker' title='Animated sticker' sandbox='allow-scripts' "
      "scrolling='no' style='display:block;width:160px;height:160px;border:0;pointer-events:none' "
      "src='quorvex-media://local/"))
      << frame.left(300).toStdString();
  EXPECT_TRUE(frame.endsWith("'></iframe>"));
  EXPECT_LT(frame.size(), 400) << "the markup carries the sticker itself";
  const QUrl address = stickerTestFrameAddress(frame);
  EXPECT_EQ(LocalMediaUrls::filePath(address), path);
  EXPECT_EQ(StickerPlaybackHTML::frameFormat(address), StickerFormat::video);
  EXPECT_EQ(StickerPlaybackHTML::frameFormat(LocalMediaUrls::url(path)), std::nullopt);
  // Played as a video, like every format but animated: a still sticker that strays here too.
  EXPECT_EQ(StickerPlaybackHTML::frameFormat(stickerTestFrameAddress(StickerPlaybackHTML::frame(
                stickerTestMessage(path, StickerFormat::webp), nullptr))),
            StickerFormat::video);
  EXPECT_EQ(StickerPlaybackHTML::frameFormat(QUrl("https://example.invalid/?sticker=video")),
            std::nullopt);

  const QString page =
      QString::fromUtf8(StickerPlaybackHTML::framePage(path, StickerFormat::video));
  EXPECT_TRUE(page.startsWith("<!doctype html><head><meta http-equiv=\"Content-Security-Policy\" "
                              "content=\"default-src 'none'; script-src 'unsafe-inline'; "
                              "style-src 'unsafe-inline'; img-src data:; media-src data: blob:; "
                              "connect-src 'none'\">\n<style>"))
      << page.left(300).toStdString();
  EXPECT_EQ(page, StickerPlaybackHTML::html(stickerTestWebm(), StickerFormat::video));
  EXPECT_EQ(StickerPlaybackHTML::html("x", StickerFormat::webp)->contains("<video "), true);
}

// Each message's frame has an address of its own, the same however often it is written, and the
// list of what the page may load knows it as one the app wrote; an address that only shares its
// file does not pass for it.
TEST(StickerPlayback, EachMessagesFrameIsKnownAsTheAppsOwn) {
  QTemporaryDir dir;
  const QString path = dir.filePath("sticker.webm");
  ASSERT_TRUE(stickerTestWrite(path, stickerTestWebm()));
  LocalMediaAllowList written;
  const auto address = [&](const QString &id, LocalMediaAllowList *allowed) {
    return stickerTestFrameAddress(
        StickerPlaybackHTML::frame(stickerTestMessage(path, StickerFormat::video, id), allowed));
  };
  const QUrl first = address("1", &written);
  const QUrl second = address("2", nullptr);
  EXPECT_EQ(address("1", nullptr), first);
  EXPECT_NE(second, first);
  EXPECT_TRUE(written.wroteFrame(first));
  EXPECT_FALSE(written.wroteFrame(second));
  EXPECT_FALSE(written.wroteFrame(LocalMediaUrls::url(path)));
  QUrl otherFormat = first;
  otherFormat.setQuery(first.query().replace("sticker=video", "sticker=animated"));
  ASSERT_NE(otherFormat, first);
  EXPECT_FALSE(written.wroteFrame(otherFormat));
  // An update's frames join those of the page it goes to.
  LocalMediaAllowList update;
  address("2", &update);
  written.unite(update);
  EXPECT_TRUE(written.wroteFrame(second));
  EXPECT_TRUE(written.wroteFrame(first));
}

// What the frame's page says when its sticker cannot be played after all: the file went or grew
// after the markup was written, or the player cannot be read.
TEST(StickerPlayback, FramePageSaysUnavailableWhenItCannotPlay) {
  QTemporaryDir dir;
  const QString overLimit = dir.filePath("over-limit.webm");
  const QString animated = dir.filePath("sticker.tgs");
  ASSERT_TRUE(
      stickerTestWrite(overLimit, QByteArray(StickerPlaybackHTML::maximumFileSize + 1, 'v')));
  ASSERT_TRUE(stickerTestWrite(animated, stickerfixture::gzip(stickerfixture::lottie)));
  const QString noPlayer = dir.filePath("no-player.js");
  const struct {
    const char *name;
    QString path;
    StickerFormat format;
    QString player;
    bool plays;
  } cases[] = {
      {"video one byte over", overLimit, StickerFormat::video, {}, false},
      {"missing file", dir.filePath("missing.webm"), StickerFormat::video, {}, false},
      {"animated", animated, StickerFormat::animated, {}, true},
      {"animated without its player", animated, StickerFormat::animated, noPlayer, false},
  };
  for (const auto &c : cases) {
    const QString page = QString::fromUtf8(
        c.player.isEmpty() ? StickerPlaybackHTML::framePage(c.path, c.format)
                           : StickerPlaybackHTML::framePage(c.path, c.format, c.player));
    EXPECT_TRUE(
        page.startsWith("<!doctype html><head><meta http-equiv=\"Content-Security-Policy\""))
        << c.name;
    EXPECT_EQ(page.contains(stickerTestUnavailable), !c.plays) << c.name;
  }
}

// The pages played in a real web engine, in a shown view: hidden pages neither animate nor
// autoplay.
class StickerPlaybackPage : public ::testing::Test {
protected:
  // The app's own scheme, for the tests that install it: it outlives the harness.
  LocalMediaSchemeHandler handler;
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

// The frame's address, asked of the app's own media scheme, is the page that plays the chat's
// sticker; the same asked of a file of the style's folder is nothing.
TEST_F(StickerPlaybackPage, TheMediaSchemeServesTheFramesPlayingPage) {
  QTemporaryDir chat;
  QTemporaryDir style;
  const QString path = chat.filePath("sticker.webm");
  const QString styles = style.filePath("sticker.webm");
  ASSERT_TRUE(stickerTestWrite(path, stickerTestWebm()));
  ASSERT_TRUE(stickerTestWrite(styles, stickerTestWebm()));
  LocalMediaAllowList allowed;
  allowed.allowFolder(style.path());
  const QUrl address = stickerTestFrameAddress(
      StickerPlaybackHTML::frame(stickerTestMessage(path, StickerFormat::video), &allowed));
  handler.setAllowList(allowed);
  harness.installHandler(&handler);

  ASSERT_TRUE(harness.loadUrl(address));
  EXPECT_TRUE(harness.waitFor("document.querySelector('video')?.currentTime > 0"));
  QUrl stylesFile = LocalMediaUrls::url(styles);
  stylesFile.setQuery(address.query());
  EXPECT_FALSE(harness.loadUrl(stylesFile));
}

TEST_F(StickerPlaybackPage, PlaysALottieAnimation) {
  ASSERT_TRUE(load(stickerfixture::gzip(stickerfixture::lottie), StickerFormat::animated));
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
      stickerfixture::gzip(stickerTestLottieOfSize(StickerPlaybackHTML::maximumAnimationSize));
  const QByteArray overLimit =
      stickerfixture::gzip(stickerTestLottieOfSize(StickerPlaybackHTML::maximumAnimationSize + 1));
  const struct {
    const char *name;
    QByteArray data;
    bool plays;
  } cases[] = {
      {"decompressed at the size limit", atLimit, true},
      {"decompressed one byte over", overLimit, false},
      {"not gzip", stickerfixture::lottie, false},
      {"gzip cut short", stickerfixture::gzip(stickerfixture::lottie).left(40), false},
      {"not JSON", stickerfixture::gzip("{\"v\":"), false},
      {"JSON without an animation", stickerfixture::gzip("null"), false},
      {"JSON the player cannot set up", stickerfixture::gzip(R"({"w":1,"h":1,"layers":[null]})"),
       false},
      {"JSON that is no animation", stickerfixture::gzip("[]"), false},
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
