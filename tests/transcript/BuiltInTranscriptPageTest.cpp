#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/ChatPictureConversion.h"

#include "core/HtmlEscaping.h"
#include "support/TestSupport.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/LocalMediaSchemeHandler.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/TranscriptDOMUpdate.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// A stand-in for the view's bridge: what the page posts is kept in window.posts.
constexpr auto builtInPageTestBridge =
    "<head><script>window.posts=[];window.webkit={messageHandlers:{pulse:{postMessage(m)"
    "{window.posts.push(m);}}}};</script>";

// A built-in page in a real web page shown in a view of the given width.
struct BuiltInPageView {
  WebPageHarness harness;
  QWebEngineView view;

  explicit BuiltInPageView(int width = 900) {
    view.setPage(&harness.page());
    view.resize(width, 600);
    view.show();
  }
  bool load(const QString &html) {
    QString withBridge = html;
    withBridge.replace("<head>", builtInPageTestBridge);
    return harness.loadHtml(withBridge);
  }
  QString text(const QString &script) { return harness.run(script).toString(); }
};

// The page as the view shows it: written to a file in dir and loaded, with everything it refers
// to, through the app's own scheme handler.
struct ServedBuiltInPage {
  LocalMediaSchemeHandler handler;
  BuiltInPageView view;

  bool load(const BuiltInTranscriptPage &written, const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
      return false;
    QString withBridge = written.html;
    withBridge.replace("<head>", builtInPageTestBridge);
    file.write(withBridge.toUtf8());
    file.close();
    LocalMediaAllowList allowed = written.allowList;
    allowed.allow(path);
    handler.setAllowList(allowed);
    view.harness.installHandler(&handler);
    return view.harness.loadUrl(LocalMediaUrls::url(path));
  }
  QString text(const QString &script) { return view.text(script); }
  bool waitFor(const QString &condition) { return view.harness.waitFor(condition, 15000); }
};

User builtInPageUser(const QString &name, const QString &initials,
                     std::optional<QString> avatar = std::nullopt) {
  User user;
  user.name = name;
  user.initials = initials;
  user.avatarPath = std::move(avatar);
  return user;
}

Message builtInPageMessage(const QString &id, bool outgoing, const QString &text = "hello") {
  Message message;
  message.id = id;
  message.sender = builtInPageUser(outgoing ? "Me" : "Ann", outgoing ? "ME" : "AN");
  message.text = text;
  message.timestamp = "10:00";
  message.isOutgoing = outgoing;
  message.deliveryState = MessageDeliveryState::read;
  return message;
}

BuiltInTranscriptPage builtInPageFor(const Chat &chat,
                                     MessageViewStyle style = MessageViewStyle::nightShiftMoonstone,
                                     bool dark = false, const QString &profileAvatar = {},
                                     std::optional<QString> search = std::nullopt) {
  return BuiltInTranscriptPageWriter({chat, style, dark, profileAvatar, std::move(search)}).page();
}

QString builtInPageRgb(const char *hex) {
  const QColor colour(QString::fromLatin1(hex));
  return QStringLiteral("rgb(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QString writePicture(const QTemporaryDir &dir, const QString &name, int size, const char *format) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString path = dir.filePath(name);
  EXPECT_TRUE(image.save(path, format)) << format;
  return path;
}

QString writeBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// Each style in each look, as the page shows it: the text and tick colours come from that
// style's sheet, and the message layout from its shape.
struct BuiltInPageLookCase {
  MessageViewStyle style;
  bool dark;
  const char *text;
  const char *ticks;
  const char *outgoingLayout; // the outgoing article's flex direction, or "block"
  bool avatars;
};

void PrintTo(const BuiltInPageLookCase &c, std::ostream *out) {
  *out << MessageViewStyles::rawValue(c.style).toStdString() << (c.dark ? "Dark" : "Light");
}

class BuiltInTranscriptPageLooks : public testing::TestWithParam<BuiltInPageLookCase> {};

TEST_P(BuiltInTranscriptPageLooks, ShowsTheStylesSheet) {
  const BuiltInPageLookCase &look = GetParam();
  Chat chat;
  chat.id = "tg:1";
  chat.messages = {builtInPageMessage("1", false), builtInPageMessage("2", true)};
  BuiltInPageView page;
  ASSERT_TRUE(page.load(builtInPageFor(chat, look.style, look.dark).html));

  EXPECT_EQ(page.text("getComputedStyle(document.body).color"), builtInPageRgb(look.text));
  EXPECT_EQ(page.text("getComputedStyle(document.querySelector('#m-2 .ticks')).color"),
            builtInPageRgb(look.ticks));
  EXPECT_EQ(page.text("(s => s.display == 'flex' ? s.flexDirection : s.display)"
                      "(getComputedStyle(document.getElementById('m-2')))"),
            look.outgoingLayout);
  EXPECT_EQ(page.text("getComputedStyle(document.querySelector('#m-1 .avatar')).display"),
            look.avatars ? "flex" : "none");
  EXPECT_EQ(page.text("getComputedStyle(document.querySelector('#m-2 .actions')).display"), "none");

  // A narrow window always shows the action buttons, in the bubble's flow; the base sheet alone
  // has no narrow layout.
  if (!MessageViewStyles::allCases().contains(look.style))
    return;
  page.view.resize(400, 600);
  EXPECT_TRUE(page.harness.waitFor(
      "getComputedStyle(document.querySelector('#m-2 .actions')).display == 'flex'"));
}

const auto builtInPageThemed = [](MessageViewStyle style, bool dark, const char *text,
                                  const char *ticks, const char *layout = "row-reverse",
                                  bool avatars = true) {
  return BuiltInPageLookCase{style, dark, text, ticks, layout, avatars};
};

INSTANTIATE_TEST_SUITE_P(
    BuiltInTranscriptPage, BuiltInTranscriptPageLooks,
    testing::Values(
        builtInPageThemed(MessageViewStyle::nightShiftMoonstone, false, "#252432", "#6659b7"),
        builtInPageThemed(MessageViewStyle::nightShiftMoonstone, true, "#e7e5ef", "#aaa2ed"),
        builtInPageThemed(MessageViewStyle::nightShiftEmber, false, "#332820", "#a65d2d"),
        builtInPageThemed(MessageViewStyle::nightShiftEmber, true, "#eee5dc", "#e2a26e"),
        builtInPageThemed(MessageViewStyle::nightShiftDeepSea, false, "#173239", "#277e88"),
        builtInPageThemed(MessageViewStyle::nightShiftDeepSea, true, "#dcebed", "#70c7cf"),
        builtInPageThemed(MessageViewStyle::nightShiftSage, false, "#273329", "#39734b"),
        builtInPageThemed(MessageViewStyle::nightShiftSage, true, "#e2ebe2", "#9ed69f"),
        builtInPageThemed(MessageViewStyle::nightShiftSolar, false, "#16343a", "#168b99"),
        builtInPageThemed(MessageViewStyle::nightShiftSolar, true, "#e2f8fa", "#61dce5"),
        builtInPageThemed(MessageViewStyle::nightShiftInkberry, false, "#292630", "#078fc7",
                          "block", false),
        builtInPageThemed(MessageViewStyle::nightShiftInkberry, true, "#ece8ef", "#55cfff", "block",
                          false),
        // The base sheet alone: an installed style this page stands in for, an earlier style.
        builtInPageThemed(MessageViewStyle::adiumMessageStyle, true, "#17202a", "#168cff", "row"),
        builtInPageThemed(MessageViewStyle::terminal, false, "#17202a", "#168cff", "row")),
    [](const testing::TestParamInfo<BuiltInPageLookCase> &row) {
      std::ostringstream name;
      PrintTo(row.param, &name);
      return name.str();
    });

TEST(BuiltInTranscriptPage, WritesEachKindOfMessage) {
  ASSERT_TRUE(EmoticonPackManager::shared().apply("unicode"));
  QTemporaryDir dir;
  const QString profile = writePicture(dir, "profile.png", 3, "PNG");
  const QString senderPicture = writePicture(dir, "sender.png", 5, "PNG");
  const QString video = writeBytes(dir, "clip.mp4", "not really a video");

  QList<Message> messages;
  auto add = [&](const QString &id, bool outgoing, const QString &text = "hello") -> Message & {
    messages.append(builtInPageMessage(id, outgoing, text));
    return messages.back();
  };
  add("text", false, "a < b & c\nsee https://example.org/x?y=1&z :) or www.example.org");
  Message &mine = add("mine", true);
  mine.sender.avatarPath = senderPicture;
  add("sending", true).deliveryState = MessageDeliveryState::sending;
  add("failed", true).deliveryState = MessageDeliveryState::failed;
  add("none", true).deliveryState = MessageDeliveryState::none;
  Message &photo = add("photo", true);
  photo.mediaKind = MessageMediaKind::photo;
  const QString photoPath = writePicture(dir, "png-named.jpg", 4, "PNG");
  photo.mediaPath = photoPath;
  Message &tiff = add("tiff", false);
  tiff.mediaKind = MessageMediaKind::photo;
  tiff.mediaPath = writePicture(dir, "scan.tiff", 6, "TIFF");
  Message &heic = add("heic", false);
  heic.mediaKind = MessageMediaKind::photo;
  heic.mediaPath = writeBytes(dir, "shot.heic",
                              QByteArray("\0\0\0\x18"
                                         "ftypheic",
                                         12) +
                                  "....");
  add("heicavatar", false).sender.avatarPath = heic.mediaPath;
  Message &missing = add("missing", false);
  missing.mediaKind = MessageMediaKind::photo;
  missing.mediaPath = dir.filePath("gone.png");
  Message &clip = add("clip", false);
  clip.mediaKind = MessageMediaKind::video;
  clip.mediaPath = video;
  Message &still = add("still", false);
  still.mediaKind = MessageMediaKind::sticker;
  still.mediaPath = writePicture(dir, "sticker.webp", 7, "WEBP");
  Message &moving = add("moving", false);
  moving.mediaKind = MessageMediaKind::sticker;
  moving.stickerFormat = StickerFormat::video;
  moving.mediaPath = QUORVEX_SOURCE_DIR "/tests/transcript/fixtures/sticker.webm";
  Message &document = add("document", true);
  document.documentName = "report.pdf";
  Message &reply = add("reply", false);
  reply.reply = MessageReply{"Bob", "earlier"};
  reply.reactions = {{"\U0001F44D", 2, true}};

  Chat chat;
  chat.id = "tg:1";
  chat.messages = messages;
  const BuiltInTranscriptPage written =
      builtInPageFor(chat, MessageViewStyle::nightShiftEmber, false, profile, "reply");
  ServedBuiltInPage page;
  ASSERT_TRUE(page.load(written, dir));

  // One article per message, in order, inside the container.
  QStringList ids;
  for (const Message &message : messages)
    ids << "m-" + message.id;
  EXPECT_EQ(page.text("[...document.querySelectorAll('#transcript > article')].map(a => a.id)"
                      ".join(',')"),
            ids.join(','));
  EXPECT_EQ(page.text("[...document.querySelectorAll('.selected')].map(a => a.id).join()"),
            "m-reply");

  // Text: escaped, line feeds kept, web links, emoticons between them.
  EXPECT_EQ(page.text("document.querySelector('#m-text .text').innerText"),
            "a < b & c\nsee https://example.org/x?y=1&z \U0001F642 or www.example.org");
  EXPECT_EQ(page.text("[...document.querySelectorAll('#m-text a')].map(a => "
                      "a.getAttribute('href')).join(' ')"),
            "https://example.org/x?y=1&z http://www.example.org");
  EXPECT_EQ(page.text("document.querySelectorAll('#m-text br').length"), "1");

  // Delivery marks of outgoing messages only.
  EXPECT_EQ(page.text("['text','mine','sending','failed','none'].map(id => "
                      "document.querySelector('#m-' + id + ' .ticks').textContent).join('|')"),
            "|\u2713\u2713|Sending\u2026|Not sent|");

  // Edit only for outgoing messages with neither media nor a document.
  EXPECT_EQ(page.text("[...document.querySelectorAll('.actions')].filter(a => "
                      "a.textContent.includes('Edit')).map(a => a.closest('article').id).join()"),
            "m-mine,m-sending,m-failed,m-none");
  EXPECT_EQ(page.text("document.querySelector('#m-mine .actions').textContent"),
            "ReplyForwardEditDelete");

  // Avatars: the profile picture beats the sender's own on outgoing messages; initials when
  // there is no picture.
  EXPECT_TRUE(page.waitFor("document.querySelector('#m-mine .avatar img').naturalWidth === 3"));
  EXPECT_EQ(page.text("document.querySelector('#m-text .avatar').innerHTML"), "<span>AN</span>");
  // A picture the engine cannot show gives way to them too.
  EXPECT_TRUE(page.waitFor(
      "document.querySelector('#m-heicavatar .avatar').innerHTML === '<span>AN</span>'"));

  // Pictures go by address, never inside the markup, TIFF too (the scheme serves it converted, as
  // the engine shows none); HEIC no plugin reads cannot be shown, a missing file shows nothing.
  EXPECT_EQ(written.html.count("data:image"), 0);
  EXPECT_TRUE(page.waitFor("['photo','tiff'].map(id => document.querySelector("
                           "'#m-' + id + ' img.media').naturalWidth).join() === '4,6'"))
      << page.text("['photo','tiff'].map(id => document.querySelector('#m-' + id + ' img.media')"
                   "?.naturalWidth).join()")
             .toStdString();
  EXPECT_EQ(page.text("document.querySelector('#m-photo img.media').getAttribute('src')"),
            LocalMediaUrls::url(photoPath).toString(QUrl::FullyEncoded));
  EXPECT_TRUE(page.waitFor("document.querySelector('#m-heic .quorvex-undisplayable')"
                           "?.textContent === 'This picture cannot be shown'"));
  EXPECT_EQ(page.text("document.querySelector('#m-missing .bubble').querySelectorAll("
                      "'img, .quorvex-undisplayable').length"),
            "0");

  // A video plays through the scheme, which serves that file and no other.
  EXPECT_EQ(page.text("document.querySelector('#m-clip video.media').getAttribute('src')"),
            LocalMediaUrls::url(video).toString(QUrl::FullyEncoded));
  EXPECT_TRUE(written.allowList.permits(video));
  EXPECT_TRUE(written.allowList.permits(profile));
  EXPECT_FALSE(written.allowList.permits(dir.filePath("gone.png")));
  LocalMediaAllowList shown;
  shown.unite(written.allowList);
  EXPECT_TRUE(shown.permits(video));

  // A still sticker is a picture; a moving one plays in its own frame.
  EXPECT_TRUE(page.waitFor("document.querySelector('#m-still img.media').naturalWidth === 7"));
  EXPECT_EQ(page.text("document.querySelectorAll('#m-moving iframe').length"), "1");

  // Documents, replies and reactions come from their own writers.
  EXPECT_EQ(page.text("document.querySelector('#m-document a.document')"
                      ".getAttribute('data-quorvex-document')"),
            "document");
  EXPECT_EQ(page.text("document.querySelectorAll('#m-reply .quorvex-reply').length"), "1");
  EXPECT_EQ(page.text("document.querySelector('#m-reply [data-reaction]')"
                      ".getAttribute('data-message-id')"),
            "reply");
}

// A run without spaces (a long link, a long word) breaks inside its bubble in every built-in
// style, in a wide window and a narrow one: the page never scrolls sideways.
TEST(BuiltInTranscriptPage, ALongRunWithoutSpacesWrapsInsideItsBubble) {
  const QString url = "https://example.com/" + QString(410, 'a');
  ASSERT_EQ(url.size(), 430);
  Chat chat;
  chat.id = "tg:1";
  chat.messages = {builtInPageMessage("1", false, url), builtInPageMessage("2", true, url),
                   builtInPageMessage("3", false, "word " + QString(300, 'w') + " word")};
  QList<MessageViewStyle> styles = MessageViewStyles::allCases();
  styles << MessageViewStyle::adiumMessageStyle; // the base sheet alone
  for (const MessageViewStyle style : styles) {
    SCOPED_TRACE(MessageViewStyles::rawValue(style).toStdString());
    BuiltInPageView page;
    ASSERT_TRUE(page.load(builtInPageFor(chat, style).html));
    for (const int width : {900, 400}) {
      SCOPED_TRACE(width);
      page.view.resize(width, 600);
      ASSERT_TRUE(page.harness.waitFor(QStringLiteral("innerWidth == %1").arg(width)));
      EXPECT_EQ(page.text("(e => e.scrollWidth <= e.clientWidth ? 'fits' :"
                          " e.scrollWidth + ' > ' + e.clientWidth)(document.scrollingElement)"),
                "fits");
      // Each bubble ends inside the page, its text broken over lines.
      EXPECT_EQ(page.text("[...document.querySelectorAll('.bubble')].filter(b =>"
                          " b.getBoundingClientRect().right > innerWidth ||"
                          " b.scrollWidth > b.clientWidth).length"),
                "0");
    }
  }
}

// Emoji in a message are drawn in colour, in the base sheet and in each style's own font list,
// though the generic family (DejaVu Sans) holds black-and-white glyphs for them; text around
// them keeps the text font.
TEST(BuiltInTranscriptPage, EmojiAreDrawnInColour) {
  for (const MessageViewStyle style :
       {MessageViewStyle::nightShiftMoonstone, MessageViewStyle::nightShiftInkberry}) {
    SCOPED_TRACE(MessageViewStyles::rawValue(style).toStdString());
    Chat chat;
    chat.id = "tg:1";
    chat.messages = {builtInPageMessage("1", false, QString::fromUtf8("12 \U0001F60E\U0001F609"))};
    BuiltInPageView page;
    ASSERT_TRUE(page.load(builtInPageFor(chat, style).html));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.view));
    const QVariantList box =
        page.harness
            .run("(r => [r.left, r.top, r.width, r.height])"
                 "(document.querySelector('#m-1 .text').getBoundingClientRect())")
            .toList();
    ASSERT_EQ(box.size(), 4);
    const QRect text =
        QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble())
            .toAlignedRect();
    // The page is drawn some frames after it has loaded.
    EXPECT_TRUE(testsupport::waitUntil([&] {
      return testsupport::colourfulPixels(page.view.grab(text).toImage()) > 50;
    })) << testsupport::colourfulPixels(page.view.grab(text).toImage());
    // Digits and spaces, which the colour emoji font also holds, stay in the text font.
    EXPECT_EQ(
        page.text("(() => { const s = getComputedStyle(document.querySelector('#m-1 .text'));"
                  "const c = document.createElement('canvas').getContext('2d');"
                  "const width = font => { c.font = font; return c.measureText('0 1 9').width; };"
                  "return width(s.font) == width(s.fontSize + ' sans-serif'); })()"),
        "true");
  }
}

TEST(BuiltInTranscriptPage, EmptyChatHasAnEmptyContainer) {
  const QString html = builtInPageFor(Chat{}).html;
  EXPECT_TRUE(html.startsWith("<!doctype html><html><head><meta charset=\"utf-8\">"));
  EXPECT_TRUE(html.contains("<div id=\"transcript\"></div>"));
}

// Ids, names and texts from a stored history can hold anything: each stays text in the page,
// and each button posts its message's id exactly.
TEST(BuiltInTranscriptPage, HostileValuesStayText) {
  const QStringList hostileIds = {"a' onmouseover='window.hit=1",
                                  "</script><script>window.hit=2</script>",
                                  "\"><img src=x onerror=window.hit=3>", "x\\');window.hit=4;//",
                                  "line\u2028break &amp; \U0001F600"};
  Chat chat;
  chat.id = "tg:1";
  for (const QString &id : hostileIds) {
    Message message = builtInPageMessage(id, true, "<script>window.hit=5</script>");
    message.sender = builtInPageUser("<b onclick=x>", "'\"<", std::nullopt);
    message.timestamp = "</time><img src=x onerror=window.hit=6>";
    message.documentName = "'><img src=x onerror=window.hit=7>";
    chat.messages.append(message);
  }
  BuiltInPageView page;
  ASSERT_TRUE(page.load(
      builtInPageFor(chat, MessageViewStyle::nightShiftSage, true, {}, hostileIds.first()).html));

  EXPECT_EQ(page.text("String(window.hit)"), "undefined");
  EXPECT_EQ(page.text("document.querySelectorAll('img').length"), "0");
  for (const QString &id : hostileIds) {
    const QString element =
        "document.getElementById(" + HtmlEscaping::scriptString("m-" + id) + ")";
    ASSERT_EQ(page.text(element + " ? 'found' : 'missing'"), "found") << id.toStdString();
    page.harness.run(element + ".querySelector('.actions button').click()");
    page.harness.run(element + ".querySelector('.danger').click()");
  }
  QStringList posted;
  for (const QString &id : hostileIds)
    posted << "reply " + id << "delete " + id;
  EXPECT_EQ(page.text("window.posts.map(p => p.action + ' ' + p.id).join('\\n')"),
            posted.join('\n'));
  EXPECT_EQ(page.text("document.querySelector('.selected').id"), "m-" + hostileIds.first());
  EXPECT_EQ(page.text("document.querySelector('.senderbar span').textContent + "
                      "document.querySelector('.avatar').textContent"),
            "<b onclick=x>'\"<");
}

// The page meets the contract the in-place update relies on: a later page's new message, with a
// hostile id, joins the open page without a reload.
TEST(BuiltInTranscriptPage, TakesAnInPlaceUpdate) {
  Chat chat;
  chat.id = "tg:1";
  chat.messages = {builtInPageMessage("1", false)};
  BuiltInPageView page;
  ASSERT_TRUE(page.load(builtInPageFor(chat).html));
  page.harness.run("window.marker = 1");

  const QString id = "2'\"></article><b>";
  chat.messages.append(builtInPageMessage(id, true, "later"));
  EXPECT_EQ(page.harness
                .run(TranscriptDOMUpdate::script(
                    builtInPageFor(chat, MessageViewStyle::nightShiftMoonstone, false, {}, id).html,
                    id, false))
                .toInt(),
            2);
  EXPECT_EQ(page.text("window.marker + [...document.querySelectorAll('#transcript > article')]"
                      ".map(a => a.id + ':' + a.className).join()"),
            "1m-1:message incoming,m-" + id + ":message outgoing selected");
}

// A message written before and unchanged is not written again: its piece is the very text of
// the container before, and the files it shows stay the page's. What changes it (an edit, the
// search's selection, another chat, the emoticons drawn, a picture that comes, goes or changes)
// writes it anew.
TEST(BuiltInTranscriptPage, WritesOnlyWhatChangedSinceTheContainerBefore) {
  ASSERT_TRUE(EmoticonPackManager::shared().apply("unicode"));
  const TranscriptPageWriter writer = BuiltInTranscriptPageWriter::writer();
  TranscriptPageRequest request;
  request.chat.id = "tg:1";
  request.chat.messages = {builtInPageMessage("1", false), builtInPageMessage("2", true),
                           builtInPageMessage("3", false)};
  const QTemporaryDir dir;
  const QString avatar = dir.filePath("avatar.png");
  request.chat.messages[2].sender.avatarPath = avatar;
  request.scope = TranscriptPageScope::messagesOnly;
  const auto sameText = [](const TranscriptPagePiece &piece, const TranscriptPagePiece &other) {
    return piece.html.constData() == other.html.constData();
  };
  const TranscriptPage first = writer(request);
  ASSERT_EQ(first.pieces.size(), 3);

  request.chat.messages[1].text = "edited :)";
  request.selectedSearchMessageID = "1";
  const TranscriptPage second = writer(request);
  EXPECT_FALSE(sameText(second.pieces[0], first.pieces[0]));
  EXPECT_TRUE(second.pieces[0].html.contains("selected"));
  EXPECT_FALSE(sameText(second.pieces[1], first.pieces[1]));
  EXPECT_TRUE(second.pieces[1].html.contains("edited"));
  EXPECT_TRUE(sameText(second.pieces[2], first.pieces[2]));

  // The avatar's picture comes.
  writePicture(dir, "avatar.png", 3, "PNG");
  request.chat.messages << builtInPageMessage("4", true);
  const TranscriptPage third = writer(request);
  EXPECT_TRUE(sameText(third.pieces[0], second.pieces[0]));
  EXPECT_TRUE(sameText(third.pieces[1], second.pieces[1]));
  EXPECT_FALSE(sameText(third.pieces[2], second.pieces[2]));
  EXPECT_TRUE(third.pieces[2].html.contains("<img"));
  EXPECT_TRUE(third.allowList.permits(avatar));
  const TranscriptPage again = writer(request);
  EXPECT_TRUE(sameText(again.pieces[2], third.pieces[2]));
  EXPECT_TRUE(again.allowList.permits(avatar));
  QString joined;
  for (const TranscriptPagePiece &piece : third.pieces)
    joined += piece.html;
  EXPECT_EQ(third.containerHTML(), "<div id=\"transcript\">" + joined + "</div>");

  ASSERT_TRUE(EmoticonPackManager::shared().apply("unicode"));
  const TranscriptPage redrawn = writer(request);
  EXPECT_FALSE(sameText(redrawn.pieces[0], third.pieces[0]));
  request.chat.id = "tg:2";
  EXPECT_FALSE(sameText(writer(request).pieces[0], redrawn.pieces[0]));
}

TEST(BuiltInTranscriptPage, JabberAndIrcPagesHaveNoActions) {
  for (const char *id : {"jabber:ann@example.org", "irc:abc:#chan", "tg:1"}) {
    Chat chat;
    chat.id = id;
    chat.messages = {builtInPageMessage("1", true), builtInPageMessage("2", false)};
    EXPECT_EQ(builtInPageFor(chat).html.count("class='actions'"),
              QString(id).startsWith("tg:") ? 2 : 0)
        << id;
  }
}

// Only what the engine does not show is converted: TIFF and HEIF pictures, never an MP4 video
// (an ISO media file too) or a picture the engine reads itself.
TEST(BuiltInTranscriptPage, ConvertsOnlyPicturesTheEngineDoesNotShow) {
  const QList<std::pair<QByteArray, bool>> cases = {
      {QByteArray("\x89PNG\r\n\x1a\n", 8), false},
      {QByteArray("\xFF\xD8\xFF\xE0", 4), false},
      {"GIF89a", false},
      {QByteArray("II*\0", 4), true},
      {QByteArray("MM\0*", 4), true},
      {QByteArray("RIFF\x10\0\0\0WEBP", 12), false},
      {QByteArray("\0\0\0\x18"
                  "ftypheic",
                  12),
       true},
      {QByteArray("\0\0\0\x18"
                  "ftypmif1",
                  12),
       true},
      {QByteArray("\0\0\0\x18"
                  "ftypisom",
                  12),
       false},
      {"ftyp", false},
      {"hello", false},
  };
  for (const auto &[bytes, converted] : cases)
    EXPECT_EQ(ChatPictureConversion::needed(bytes), converted) << bytes.toHex().data();
  QTemporaryDir dir;
  EXPECT_FALSE(ChatPictureConversion::png(dir.filePath("none")));
  EXPECT_FALSE(ChatPictureConversion::png(writeBytes(dir, "five", "hello")));
  const std::optional<QByteArray> tiff =
      ChatPictureConversion::png(writePicture(dir, "scan.tiff", 6, "TIFF"));
  ASSERT_TRUE(tiff);
  EXPECT_EQ(QImage::fromData(*tiff, "PNG").width(), 6);
}

} // namespace
