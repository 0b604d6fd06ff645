#include "transcript/AdiumMessageStyleRenderer.h"

#include "MessageStyleFixture.h"
#include "support/MainThreadTurns.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/AdiumMessageStyleTemplates.h"
#include "transcript/AdiumOutsideStyles.h"
#include "transcript/LocalMediaAllowList.h"
#include "transcript/LocalMediaUrls.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A style folder of the test's own: files are written as the test asks for them.
class AdiumMessageStyleRendererTest : public ::testing::Test {
protected:
  AdiumMessageStyleRendererTest() {
    style.id = QStringLiteral("org.example.renderer-test");
    style.name = QStringLiteral("Renderer Test");
    style.url = folder.path();
    style.resourcesURL = folder.path();
    style.version = 4;
    style.defaultFontFamily = QStringLiteral("Noto Sans");
    style.defaultFontSize = 14;
    chat.id = QStringLiteral("tg:1");
    chat.title = QStringLiteral("Ada");
  }

  void write(const QString &name, const QByteArray &content) {
    const QString path = folder.filePath(name);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  void addMessage(const QString &id, const QString &sender, const QString &text,
                  bool outgoing = false) {
    Message message;
    message.id = id;
    message.sender.name = sender;
    message.text = text;
    message.timestamp = QStringLiteral("10:0") + id;
    message.isOutgoing = outgoing;
    chat.messages << message;
  }
  QString render(bool includeMessages = true) {
    return AdiumMessageStyleRenderer::html(style, chat, profileAvatarPath, includeMessages);
  }
  QString baseUrl() const {
    return LocalMediaUrls::folderUrl(folder.path()).toString(QUrl::FullyEncoded);
  }

  QTemporaryDir folder;
  AdiumMessageStyle style;
  Chat chat;
  QString profileAvatarPath;
};

TEST_F(AdiumMessageStyleRendererTest, WithoutATemplateTheSkeletonHoldsHeaderMessagesAndFooter) {
  write("Content.html", "<div class=\"m\">%message%</div>");
  write("Variants/Blue.css", "body{}");
  write("Header.html", "<h1>%chatName%</h1>");
  write("Footer.html", "<p>%chatName% 100%%</p>");
  style.defaultVariant = QStringLiteral("Blue");
  style.defaultFontFamily = QStringLiteral("Noto \"S\\\"");
  chat.title = QStringLiteral("A & <B>");
  addMessage("1", "Ada", "hi 100%%");

  // The style's sheets are in the flattened block alone, whatever the version.
  for (const int version : {2, 3, 4}) {
    SCOPED_TRACE(version);
    style.version = version;
    const QString html = render();
    EXPECT_TRUE(html.startsWith(
        "<!doctype html><html><head><meta charset=\"utf-8\"><base href=\"" + baseUrl() +
        "/\">\n<style>html,body{min-height:100%;font-family:\"Quorvex Colour Emoji\", \"Noto "
        "\\\"S\\\\\\\"\", -apple-system, BlinkMacSystemFont, "
        "sans-serif;font-size:14px;}"
        "</style>"))
        << html.left(400).toStdString();
    // The header is expanded with escaped values, the footer goes in as written, and "%%" is
    // left alone everywhere in a skeleton.
    const qsizetype body = html.indexOf("<body><h1>A &amp; &lt;B&gt;</h1><div id=\"Chat\"><div");
    ASSERT_GE(body, 0) << html.toStdString();
    EXPECT_GT(html.indexOf("id=\"m-1\"", body), body);
    EXPECT_GT(html.indexOf("hi 100%%"), body);
    EXPECT_GT(html.indexOf("</div></div><p>%chatName% 100%%</p>"), body);
  }
}

TEST_F(AdiumMessageStyleRendererTest, TemplateSlotsTakeTheValuesOfTheStyleVersionInOrder) {
  write("Content.html", "<div>%message%</div>");
  write("Variants/Blue Steel.css", "body{}");
  write("Header.html", "HEAD");
  write("Footer.html", "FOOT");
  style.defaultVariant = QStringLiteral("Blue Steel");
  const QString base = baseUrl();
  const struct {
    const char *name;
    int version;
    QByteArray frame;
    QString filled;
  } cases[] = {
      // The page names none of the style's sheets: no main import, an empty sheet for the
      // variant's.
      {"three slots of version 3", 3, "[%@][%@][%@]", "[" + base + "][][data:text/css,]"},
      {"five slots of version 4", 4, "[%@][%@][%@][%@][%@]",
       "[" + base + "][][data:text/css,][HEAD][FOOT]"},
      {"five slots of version 2", 2, "[%@][%@][%@][%@][%@]",
       "[" + base + "][data:text/css,][HEAD][FOOT][%@]"},
      {"escaped percent signs", 4, "[100%%][%%@][%@]", "[100%][%@][" + base + "]"},
  };
  for (const auto &each : cases) {
    SCOPED_TRACE(each.name);
    style.version = each.version;
    write("Template.html", "<html><head></head><body>" + each.frame + "</body></html>");
    const QString html = render();
    EXPECT_TRUE(
        html.contains("<body>" + each.filled + "<script id=\"quorvex-messageview-bridge\">"))
        << html.toStdString();
  }
}

TEST_F(AdiumMessageStyleRendererTest, OnlyAContainerWrittenExactlySoReceivesTheMessages) {
  write("Content.html", "<div>%message%</div>");
  addMessage("1", "Ada", "hello");
  const struct {
    const char *container;
    bool receives;
  } cases[] = {
      {"<div id=\"Chat\">", true},
      {"<div id='Chat'>", false},
      {"<div id=\"Chat\" class=\"x\">", false},
      {"<DIV id=\"Chat\">", false},
  };
  for (const auto &each : cases) {
    SCOPED_TRACE(each.container);
    write("Template.html",
          QByteArray("<html><head></head><body>") + each.container + "</div></body></html>");
    const QString html = render();
    EXPECT_EQ(html.contains("id=\"m-1\""), each.receives);
    EXPECT_TRUE(html.contains("<style id=\"quorvex-font-defaults\">"));
    EXPECT_TRUE(html.contains("<style id=\"quorvex-flattened-messageview-css\">"));
    EXPECT_TRUE(html.contains("<script id=\"quorvex-messageview-bridge\">"));
  }
  write("Template.html", "<div id=\"Chat\"></div>");
  EXPECT_TRUE(render(false).contains("<div id=\"Chat\"></div>"));
}

// What a message or a chat title says is shown as written: "%%" and "%@" in it, and keyword or
// token text in it, are never expanded again.
TEST_F(AdiumMessageStyleRendererTest, ValuesGoInOnceAndAreNeverExpandedAgain) {
  write("Content.html", "<div>%message%</div>");
  write("Variants/Blue.css", "body{}");
  write("Header.html", "<h1>%chatName%</h1>[%@]");
  write("Footer.html", "FOOT");
  write("Template.html",
        "<html><head></head><body>%@%@%@%@<div id=\"Chat\"></div>%@</body></html>");
  style.defaultVariant = QStringLiteral("Blue");
  chat.title = QStringLiteral("%variant% %timeOpened{%H}% %@ %%");
  addMessage("1", "Ada", "100%% %@ %chatName% <div id=\"Chat\">");

  const QString html = render();
  EXPECT_TRUE(html.contains("<h1>%variant% %timeOpened{%H}% %@ %%</h1>[%@]")) << html.toStdString();
  EXPECT_TRUE(html.contains("100%% %@ %chatName% &lt;div id=&quot;Chat&quot;&gt;"));
  // The footer still takes its own slot.
  EXPECT_TRUE(html.contains("</div>FOOT")) << html.toStdString();
  EXPECT_EQ(html.count("id=\"m-1\""), 1);
}

TEST_F(AdiumMessageStyleRendererTest, HeaderKeywordsAndOpeningDateTokens) {
  const QLocale savedLocale;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  write("Content.html", "<div>%message%</div>");
  write("Variants/Blue Steel.css", "body{}");
  write("Header.html", "[%variant%][%sourceName%][%service%][%incomingColor%][%outgoingColor%]"
                       "[%serviceIconPath%][%serviceIconImg%][%timeOpened%][%dateOpened%]"
                       "[%destinationName%][%destinationDisplayName%][%unknown%]"
                       "[%timeOpened{%H:%M}%][%dateOpened{%A, %e %B %Y}%][%timeOpened{%H");
  style.defaultVariant = QStringLiteral("Blue Steel");
  chat.title = QStringLiteral("Ada's");

  const QDateTime before = QDateTime::currentDateTime();
  const QString html = render();
  const QDateTime after = QDateTime::currentDateTime();
  QLocale::setDefault(savedLocale);

  const auto expected = [](const QDateTime &now) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The plain forms write the opening time in the locale's own short time and long date.
    return QStringLiteral("[Blue Steel][Quorvex][Quorvex][#5b78b2][#4f9b77][][][") +
           english.toString(now.time(), QLocale::ShortFormat) + "][" +
           english.toString(now.date(), QLocale::LongFormat) +
           QStringLiteral("][Ada&#39;s][Ada&#39;s][%unknown%][") + english.toString(now, u"HH:mm") +
           "][" + english.toString(now, u"dddd, d MMMM yyyy") + "][%timeOpened{%H";
  };
  EXPECT_TRUE(html.contains(expected(before)) || html.contains(expected(after)))
      << html.toStdString();

  // Without variants the keyword is empty.
  QFile::remove(folder.filePath("Variants/Blue Steel.css"));
  write("Header.html", "[%variant%]");
  EXPECT_TRUE(render().contains("<body>[]<div id=\"Chat\">"));
}

TEST_F(AdiumMessageStyleRendererTest, IconsArePicturesThePageMayReadOrTheStylesOwn) {
  write("Content.html", "<div>%message%</div>");
  write("Header.html", "[%incomingIconPath%][%outgoingIconPath%]");
  write("avatar.png", "not really a picture");
  const QString picture = folder.filePath("avatar.png");

  chat.avatarPath = picture;
  profileAvatarPath = picture;
  const QString url = LocalMediaUrls::url(picture).toString(QUrl::FullyEncoded);
  EXPECT_TRUE(render().contains("[" + url + "][" + url + "]"));

  chat.avatarPath = folder.filePath("gone.png");
  profileAvatarPath.clear();
  EXPECT_TRUE(render().contains("[incoming_icon.png][outgoing_icon.png]"));
  chat.avatarPath.reset();
  profileAvatarPath = folder.path(); // a folder is no picture
  EXPECT_TRUE(render().contains("[incoming_icon.png][outgoing_icon.png]"));
}

// A Template.html, Header.html and Footer.html that are no usable files are left out, each with a
// warning that names it, and quickly: the page is the built-in skeleton without header or footer.
TEST_F(AdiumMessageStyleRendererTest, RefusedPageFilesFallBackToTheSkeleton) {
  write("Content.html", "<p>%message%</p>");
  addMessage("1", "Ada", "hi");
  const QStringList pageFiles = {"Template.html", "Header.html", "Footer.html"};
  for (const auto &[kind, name] : messagestylefixture::hostileKinds()) {
    SCOPED_TRACE(name);
    for (const QString &file : pageFiles)
      messagestylefixture::placeHostile(folder.filePath(file), kind);
    messagestylefixture::WarningLog warnings;
    QString html;
    // Its work and its waits (a pipe's writer, a device), apart from waiting for a processor.
    const testsupport::TurnCost cost = testsupport::costOf([&] { html = render(); });

    EXPECT_LT(cost.workMs + cost.blockedMs, 2000) << cost.text();
    EXPECT_TRUE(html.startsWith("<!doctype html><html><head><meta charset=\"utf-8\">"))
        << html.left(200).toStdString();
    EXPECT_TRUE(html.contains("<body><div id=\"Chat\"><p id=\"m-1\">hi</p></div>"))
        << html.toStdString();
    EXPECT_FALSE(html.contains("root:"));
    for (const QString &file : pageFiles)
      EXPECT_TRUE(warnings.has({folder.filePath(file), "is not used"})) << file.toStdString();
  }
}

// A style written where names ignore case: every file the format names is found in any case.
TEST_F(AdiumMessageStyleRendererTest, FindsTheStylesFilesInAnyCase) {
  write("template.HTML",
        "<html><head></head><body>[%@][%@][%@][%@]<div id=\"Chat\"></div>[%@]</body></html>");
  write("HEADER.html", "HEAD");
  write("footer.Html", "FOOT");
  write("Main.css", "main{}");
  write("variants/Blue.CSS", "blue{}");
  write("incoming/content.html", "<p>%message% %userIconPath%</p>");
  write("incoming/Buddy_Icon.PNG", "");
  style.defaultVariant = QStringLiteral("Blue");
  addMessage("1", "Ada", "hi");

  const QString html = render();

  EXPECT_TRUE(html.contains("[data:text/css,][HEAD]<div id=\"Chat\"><p id=\"m-1\">hi "
                            "incoming/Buddy_Icon.PNG</p></div>[FOOT]"))
      << html.toStdString();
  EXPECT_TRUE(html.contains("main{}\nblue{}\n")) << html.toStdString();
}

TEST_F(AdiumMessageStyleRendererTest,
       InjectedBlocksGoBeforeTheHeadsAndBodysEndOrAroundTheDocument) {
  write("Content.html", "<div>%message%</div>");
  write("Template.html", "<HTML><HEAD></HEAD><BODY><div id=\"Chat\"></div></BODY></HTML>");
  QString html = render();
  const qsizetype fonts = html.indexOf("<style id=\"quorvex-font-defaults\">");
  const qsizetype sheets = html.indexOf("<style id=\"quorvex-flattened-messageview-css\">");
  const qsizetype headEnd = html.indexOf("</HEAD>");
  EXPECT_TRUE(fonts > 0 && fonts < sheets && sheets < headEnd) << html.toStdString();
  EXPECT_TRUE(html.endsWith("</script></BODY></HTML>"));
  EXPECT_TRUE(
      html.contains("html,body{font-family:\"Quorvex Colour Emoji\", \"Noto Sans\", -apple-system, "
                    "BlinkMacSystemFont, sans-serif;font-size:14px;}"));
  // The family that font list names for emoji: the colour emoji font, for emoji alone.
  EXPECT_TRUE(html.contains("@font-face{font-family:\"Quorvex Colour Emoji\";"
                            "src:local(\"Noto Color Emoji\");unicode-range:U+200D, U+20E3, "))
      << html.toStdString();

  write("Template.html", "<!doctype html><div id=\"Chat\"></div>");
  html = render();
  EXPECT_TRUE(html.startsWith("<style id=\"quorvex-flattened-messageview-css\">"));
  EXPECT_LT(html.indexOf("<style id=\"quorvex-font-defaults\">"), html.indexOf("<!doctype html>"));
  EXPECT_TRUE(html.endsWith("</script>"));
  EXPECT_EQ(html.count("<script id=\"quorvex-messageview-bridge\">"), 1);
}

// A message that continues a run goes to the insertion point of the one before it, so the run
// nests; another sender ends the run. The Juice and Renkoo styles write every message on its own.
TEST_F(AdiumMessageStyleRendererTest, ContinuingMessagesNestExceptInJuiceAndRenkoo) {
  write(
      "Incoming/Content.html",
      "<div class=\"first\">%message%<div class=\"more\"><span id=\"insert\"></span></div></div>");
  write("Incoming/NextContent.html",
        "<div class=\"next\">%message%<DIV  ID='insert' class=\"x\"> </DIV></div>");
  write("Template.html", "<html><head></head><body><div id=\"Chat\"></div></body></html>");
  addMessage("1", "Alice", "one");
  addMessage("2", "Alice", "two");
  addMessage("3", "Alice", "three");
  addMessage("4", "Bob", "four");
  addMessage("5", "Bob", "five");
  const auto parents = [this](const QString &html) {
    WebPageHarness harness;
    EXPECT_TRUE(harness.loadHtml(html));
    return harness
        .run("[...document.querySelectorAll('[id^=\"m-\"]')].map(e => e.id + '<' + "
             "e.parentElement.closest('[id^=\"m-\"],#Chat').id).join(' ') + "
             "(document.getElementById('insert') ? ' insert left' : '')")
        .toString();
  };
  const QRegularExpression insertionPoint("id=[\"']insert",
                                          QRegularExpression::CaseInsensitiveOption);
  QString html = render();
  EXPECT_FALSE(html.contains(insertionPoint)) << html.toStdString();
  EXPECT_EQ(parents(html), "m-1<Chat m-2<m-1 m-3<m-2 m-4<Chat m-5<m-4");

  for (const QString &id : {AdiumOutsideStyles::juiceId, AdiumOutsideStyles::renkooIds.first()}) {
    SCOPED_TRACE(id.toStdString());
    style.id = id;
    html = render();
    EXPECT_FALSE(html.contains(insertionPoint)) << html.toStdString();
    EXPECT_EQ(parents(html), "m-1<Chat m-2<Chat m-3<Chat m-4<Chat m-5<Chat");
  }
}

// The functions a style's own scripts call on their host, in a real page.
TEST_F(AdiumMessageStyleRendererTest, BridgeAppendsMessagesAsTheStylesScriptsExpect) {
  write("Content.html", "<div>%message%</div>");
  write("Template.html",
        "<html><head><script>function appendMessage() { window.old = true; }"
        " window.alignChat = (animate) => { window.aligned = animate; };</script></head>"
        "<body><div id=\"Chat\"><div id=\"a\"><span id=\"insert\"></span></div></div></body>"
        "</html>");
  WebPageHarness harness;
  ASSERT_TRUE(harness.loadHtml(render()));
  EXPECT_EQ(harness.run("window.client.zoomImage()").toBool(), false);
  harness.run("appendNextMessage('<b id=\"b\">b</b><span id=\"insert\"></span>')");
  harness.run("appendMessage('<i id=\"c\">c</i>')");
  harness.run("appendNextMessage('<u id=\"d\">d</u>')");
  EXPECT_EQ(harness
                .run("[...document.getElementById('Chat').querySelectorAll('*')]"
                     ".map(e => e.id + '<' + e.parentElement.id).join(' ')")
                .toString(),
            "a<Chat b<a c<Chat d<Chat");
  EXPECT_EQ(harness.run("window.old === undefined && window.aligned === true").toBool(), true);
}

// Scripts of a style that write end tags in their strings keep working: the injected blocks go
// where the page's parser meets the real end tags.
TEST_F(AdiumMessageStyleRendererTest, EndTagsInsideAStylesScriptsDoNotPlaceTheInjectedBlocks) {
  write("Content.html", "<div>%message%</div>");
  write("Template.html", "<html><head><base href=\"%@/\"><style>@import url('%@');</style>"
                         "<script>window.headText = '</HEAD>';</script></head>"
                         "<body>%@<div id=\"Chat\"></div>%@</body></html>");
  write("Footer.html", "<script>window.footerText = '<p>x</p></BODY></html>';</script>");
  addMessage("1", "Ada", "hi");
  style.version = 2;

  const QString html = render();
  WebPageHarness harness;
  ASSERT_TRUE(harness.loadHtml(html));
  EXPECT_EQ(harness.run("window.headText + '|' + window.footerText").toString(),
            "</HEAD>|<p>x</p></BODY></html>");
  // The bridge ran, the style blocks are in the head, and no script text shows on the page.
  EXPECT_EQ(harness.run("typeof window.appendMessage").toString(), "function");
  EXPECT_EQ(harness.run("[...document.head.querySelectorAll('style[id]')].map(e => e.id).join(',')")
                .toString(),
            "quorvex-font-defaults,quorvex-flattened-messageview-css");
  EXPECT_EQ(harness.run("document.body.innerText.trim()").toString(), "hi");
}

// An update of the open page needs the container alone; it is the container of the whole page.
TEST_F(AdiumMessageStyleRendererTest, TheMessagesAloneAreTheContainerOfTheWholePage) {
  write("Template.html", QByteArray("<html><head></head><body>%@<div id=\"Chat\"></div>%@") +
                             QByteArray(200000, ' ') + "</body></html>");
  write("Content.html", "<div class=\"c\">%sender%: %message%<span id=\"insert\"></span></div>");
  write("NextContent.html", "<p>%message%<span id=\"insert\"></span></p>");
  write("avatar.png", "not really a picture");
  chat.avatarPath = folder.filePath("avatar.png");
  addMessage("1", "Ada", "one 100%%");
  addMessage("2", "Ada", "two");
  addMessage("3", "Bob", "three", true);

  LocalMediaAllowList whole;
  const QString document =
      AdiumMessageStyleRenderer::html(style, chat, profileAvatarPath, true, &whole);
  LocalMediaAllowList alone;
  const QString messages =
      AdiumMessageStyleRenderer::messagesHTML(style, chat, profileAvatarPath, &alone);
  EXPECT_TRUE(messages.startsWith("<div id=\"Chat\">"));
  EXPECT_TRUE(document.contains(messages)) << messages.toStdString();
  EXPECT_LT(messages.size(), 1000);
  // The header's picture stays loadable while the page is only updated.
  EXPECT_TRUE(alone.permits(chat.avatarPath.value()));
  EXPECT_TRUE(whole.permits(chat.avatarPath.value()));
}

// Styles of a few kilobytes whose templates would make our own expansion write gigabytes or take
// seconds: what the page holds and what writing it costs the thread stay bounded, every message
// is on the page (in the built-in template where its own would write too much), and only the
// container the page's updates find receives the messages.
TEST_F(AdiumMessageStyleRendererTest, HostileTemplatesKeepThePageAndTheWorkBounded) {
  const QString text = QString("x").repeated(1000) + "]";
  const struct {
    const char *name;
    QByteArray file;
    QByteArray content;
    QString title = "Ada";
    // The page's characters at most, and the thread's work writing it.
    qsizetype largest;
    qint64 workMs;
    // Where the template itself shows each message once, the times it shows on the page.
    int shown = 1;
    QString warning = {};
    // Every message from one sender: the whole chat one run, each message going where the one
    // before left its insertion point.
    bool oneRun = false;
  } cases[] = {
      {"message_keyword_7000_times", "Content.html",
       "<div>" + QByteArray("%message%").repeated(7000) + "</div>", "Ada",
       AdiumMessageStyleTemplates::pageCharactersCap + 1024 * 1024, 2000, 0, "built-in template"},
      // What a template may hold: 64 KiB.
      {"brace_tokens_4600_times", "Content.html",
       "<div>%message%" + QByteArray("%textcolor{}%").repeated(4600) + "</div>", "Ada",
       AdiumMessageStyleTemplates::pageCharactersCap, 200, 1},
      {"containers_2000_times", "Template.html",
       "<html><head></head><body>" + QByteArray("<div id=\"Chat\"></div>").repeated(2000) +
           "</body></html>",
       "Ada", 1024 * 1024, 500, 1},
      {"header_keywords_100000_times", "Header.html", QByteArray("%chatName%").repeated(100000),
       QString("T").repeated(200), AdiumMessageStyleRenderer::headerCharactersCap + 2 * 1024 * 1024,
       2000, 1, "Header.html"},
      // 900 messages of 4 KiB, each with its insertion point at the end: a run near the page's
      // cap, which costs what it holds when its messages are joined in one pass.
      {"run_of_900_messages",
       "Content.html",
       "<div>%message%<!--" + QByteArray(3 * 1024, 'y') + "--><span id=\"insert\"></span></div>",
       "Ada",
       AdiumMessageStyleTemplates::pageCharactersCap + 1024 * 1024,
       500,
       1,
       {},
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir caseFolder;
    style.resourcesURL = caseFolder.path();
    QFile file(caseFolder.filePath(c.file));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    file.close();
    chat = Chat();
    chat.title = c.title;
    const int count = c.oneRun ? 900 : 20;
    for (int i = 0; i < count; ++i)
      addMessage(QString::number(i), i % 2 && !c.oneRun ? "Ada" : "Bob",
                 QString("[%1").arg(i) + text);
    messagestylefixture::WarningLog warnings;
    QString html;
    const testsupport::TurnCost cost = testsupport::costOf([&] { html = render(); });
    EXPECT_LE(html.size(), c.largest);
    EXPECT_LE(cost.workMs, c.workMs);
    std::printf("%s: %lld characters, %lld ms of work\n", c.name,
                static_cast<long long>(html.size()), static_cast<long long>(cost.workMs));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(html.count(QString("id=\"m-%1\"").arg(i)), 1) << i;
      if (c.shown) {
        EXPECT_EQ(html.count(QString("[%1").arg(i) + text), c.shown) << i;
      } else {
        EXPECT_GE(html.count(QString("[%1").arg(i) + text), 1) << i;
      }
    }
    if (!c.warning.isEmpty()) {
      EXPECT_TRUE(warnings.has({c.warning})) << warnings.messages().join("\n").toStdString();
    }
  }
}

// The page names none of the style's sheets: they are all in its flattened block, where the
// engine resolves no import of theirs.
TEST_F(AdiumMessageStyleRendererTest, ThePageNamesNoSheetOfTheStyle) {
  write("main.css", "@import url(x.css) screen;m{}");
  write("x.css", "x{}");
  write("Variants/Blue.css", "v{}");
  addMessage("1", "Ada", "hi");
  for (const int version : {2, 4}) {
    for (const bool withTemplate : {false, true}) {
      SCOPED_TRACE(testing::Message() << version << withTemplate);
      style.version = version;
      if (withTemplate)
        write("Template.html", "<html><head><base href=\"%@\"><style>%@ @import url('%@');"
                               "</style></head><body><div id=\"Chat\"></div></body></html>");
      else
        QFile::remove(folder.filePath("Template.html"));
      const QString html = render();
      const qsizetype block = html.indexOf("<style id=\"quorvex-flattened-messageview-css\">");
      ASSERT_GE(block, 0);
      const QString outside = html.left(block) + html.mid(html.indexOf("</style>", block));
      EXPECT_FALSE(outside.contains("main.css")) << outside.toStdString();
      EXPECT_FALSE(outside.contains("Blue.css"));
      EXPECT_EQ(outside.contains("@import url('data:text/css,')"), withTemplate && version > 2);
      // The import under a media list is inlined within it, after the rule that ends imports.
      EXPECT_TRUE(html.mid(block).startsWith(
          "<style id=\"quorvex-flattened-messageview-css\">\n#quorvex-flattened-messageview-css{"
          "display:none}\n@media screen{x{}}m{}"))
          << html.mid(block, 200).toStdString();
    }
  }
}

} // namespace

// A container written again takes the pieces of the messages that did not change (the very text
// written before) and reads, change after change, as the same container written afresh: runs that
// grow or split, edits, older messages above, characters of the page taken by others, a template
// changed on disk.
TEST_F(AdiumMessageStyleRendererTest, AContainerWrittenAgainReadsAsOneWrittenAfresh) {
  write("Template.html", "<html><head></head><body><div id=\"Chat\"></div></body></html>");
  write("Incoming/Content.html",
        "<div class=\"first\">%sender% %message%<div><span id=\"insert\"></span></div></div>");
  write("Incoming/NextContent.html", "<p>%message%<span id=\"insert\"></span></p>");
  addMessage("1", "Ada", "one");
  addMessage("2", "Ada", "two");
  addMessage("3", "Bob", "three");
  addMessage("4", "Ada", "four");
  // Two long outgoing messages take almost all the page's characters, so a third is written with
  // the built-in template.
  write("Outgoing/Content.html",
        "<div class=\"out\">" + QByteArray("%message%").repeated(64) + "</div>");
  const QString longText(4000, u'x');
  struct Step {
    const char *name;
    std::function<void(QList<Message> &)> change;
    // Ids of the pieces that must be the text written before.
    QStringList kept;
    // Ids of the messages written with the built-in template.
    QStringList builtIn = {};
  };
  const auto message = [](const char *id, const char *sender, const QString &text,
                          bool outgoing = false) {
    Message written;
    written.id = QLatin1String(id);
    written.sender.name = QLatin1String(sender);
    written.text = text;
    written.isOutgoing = outgoing;
    return written;
  };
  const QList<Step> steps = {
      {"the first write", [](QList<Message> &) {}, {}},
      {"nothing changed", [](QList<Message> &) {}, {"1", "3", "4"}},
      {"a run grows", [&](QList<Message> &m) { m << message("5", "Ada", "five"); }, {"1", "3"}},
      {"a new run", [&](QList<Message> &m) { m << message("6", "Bob", "six"); }, {"1", "3", "4"}},
      {"an edit", [](QList<Message> &m) { m[1].text = "two, edited"; }, {"3", "4", "6"}},
      {"runs join", [](QList<Message> &m) { m.removeAt(2); }, {"6"}},
      {"older messages above",
       [&](QList<Message> &m) { m.prepend(message("0", "Cy", "zero")); },
       {"1", "6"}},
      {"older long messages take the page's characters",
       [&](QList<Message> &m) {
         for (const char *id : {"-1", "-2", "-3"})
           m.prepend(message(id, "Me", longText, true));
       },
       {"0", "1", "6"},
       {"-1"}},
      {"and give them back", [](QList<Message> &m) { m.removeFirst(); }, {"0", "1", "6"}},
      {"a template changed",
       [&](QList<Message> &) {
         write("Incoming/NextContent.html",
               "<p class=\"new\">%message%<span id=\"insert\"></span></p>");
       },
       {}},
  };
  AdiumMessageStyleRenderer::Written written;
  QList<TranscriptPagePiece> before;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    step.change(chat.messages);
    LocalMediaAllowList kept;
    const QList<TranscriptPagePiece> pieces =
        AdiumMessageStyleRenderer::messagePieces(style, chat, profileAvatarPath, &kept, &written);
    EXPECT_EQ(pieces, AdiumMessageStyleRenderer::messagePieces(style, chat, profileAvatarPath));
    QStringList same;
    QStringList builtIn;
    for (const TranscriptPagePiece &piece : pieces) {
      if (piece.html.contains("class='message"))
        builtIn << piece.messageID;
      for (const TranscriptPagePiece &was : before) {
        if (was.messageID == piece.messageID && was.html.constData() == piece.html.constData())
          same << piece.messageID;
      }
    }
    EXPECT_EQ(same, step.kept);
    EXPECT_EQ(builtIn, step.builtIn);
    before = pieces;
  }
}
