#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "core/HtmlEscaping.h"
#include "support/MainThreadTurns.h"
#include "support/TestSupport.h"
#include "support/transcript/MinimalTranscriptPage.h"
#include "support/transcript/ReaderMouse.h"
#include "support/transcript/RecordingCallbacks.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/AdiumMessageStyleSheets.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/FileDropWebView.h"
#include "transcript/InstalledStylePage.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/MessageStyleFiles.h"
#include "transcript/TranscriptBridge.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A first page may take a while where many tests start web engines at once.
constexpr int settleTimeoutMs = 20000;

// A template that names no encoding: the page's text is UTF-8 all the same.
constexpr auto styleInViewTemplate =
    "<html><head><base href=\"%@\"><style>%@ @import url('%@');</style></head><body>%@"
    "<div id=\"Chat\"></div>%@</body></html>";

// A message style written by the test, installed and shown in a transcript view.
class InstalledStyleInView : public ::testing::Test {
protected:
  InstalledStyleInView() {
    input.page.chat.id = QStringLiteral("tg:9");
    input.page.chat.title = QStringLiteral("Ada");
    input.page.chat.messages = minimalTranscriptMessages(3);
    input.page.style = QStringLiteral("adiumMessageStyle");
    callbacks = recordingTranscriptCallbacks(calls);
  }
  void TearDown() override { view.reset(); }

  // Writes the style with these files in its resources folder (a template without a charset
  // unless given) and hugeFiles as 200 MB each, less the files named in removed, reads it as the
  // application does, and shows the chat in it.
  void open(QList<std::pair<QString, QString>> files = {}, const QStringList &hugeFiles = {},
            const QStringList &removed = {}) {
    write(std::move(files), hugeFiles, removed);
    create();
    ASSERT_TRUE(testsupport::waitUntil([this] { return view->isSettled(); }, settleTimeoutMs));
  }
  // The style of open() written and read, without a view.
  void write(QList<std::pair<QString, QString>> files, const QStringList &hugeFiles = {},
             const QStringList &removed = {}) {
    const QString bundle = messagestylefixture::writeBundle(
        folder.filePath(QStringLiteral("Written.quorvexview")),
        {messagestylefixture::identified(QStringLiteral("org.example.written"),
                                         QStringLiteral("Written"))});
    files.prepend({QStringLiteral("Template.html"), QLatin1String(styleInViewTemplate)});
    for (const auto &[name, text] : files) {
      const QString path = bundle + "/Contents/Resources/" + name;
      emoticonfixture::makeFolder(QFileInfo(path).path());
      emoticonfixture::writeFile(path, text.toUtf8());
    }
    for (const QString &name : hugeFiles)
      messagestylefixture::placeHostile(bundle + "/Contents/Resources/" + name,
                                        messagestylefixture::Hostile::huge);
    for (const QString &name : removed)
      ASSERT_TRUE(QFile::remove(bundle + "/Contents/Resources/" + name));
    const std::optional<AdiumMessageStyle> read = AdiumMessageStyleBundle::read(bundle);
    ASSERT_TRUE(read.has_value());
    style = *read;
    input.page.storedSelection = messagestylefixture::selection(style);
  }
  // The view of the written style, shown.
  void create() {
    view = std::make_unique<WebMessageTranscriptView>(
        [this, writer = messagestylefixture::installedStyleWriter(style)](
            const TranscriptPageRequest &request) {
          if (request.scope == TranscriptPageScope::wholePage)
            ++wholePagesWritten;
          return writer(request);
        },
        input, callbacks);
    view->resize(500, 400);
    view->show();
  }

  // Shows input as it is now and waits until the page has it.
  void update() {
    view->setInput(input, callbacks);
    ASSERT_TRUE(testsupport::waitUntil([this] { return view->isSettled(); }, settleTimeoutMs));
  }
  // Runs script where the style's own scripts run.
  QVariant run(const QString &script) { return runInPage(view->page(), script); }
  // A real click of the reader's on the element that selector finds.
  void readerClick(const QString &selector) {
    const std::optional<QPoint> at = ReaderMouse::centre(view->webView(), selector);
    ASSERT_TRUE(at) << "nothing to click in view at " << selector.toStdString();
    ReaderMouse::moveTo(view->webView(), *at);
    ASSERT_TRUE(ReaderMouse::click(view->webView(), *at));
  }

  QTemporaryDir folder;
  AdiumMessageStyle style;
  TranscriptViewInput input;
  TranscriptCallbacks callbacks;
  QStringList calls;
  std::unique_ptr<WebMessageTranscriptView> view;
  // How often the view asked for a whole page.
  int wholePagesWritten = 0;
};

TEST_F(InstalledStyleInView, TextIsReadAsUtf8WhereTheTemplateNamesNoEncoding) {
  const QString text = QStringLiteral("Zo\u00EB \u2713 \U0001F600");
  input.page.chat.title = text;
  input.page.chat.messages[1].text = text;
  open({{QStringLiteral("Header.html"), QStringLiteral("<h1 id='title'>%chatName%</h1>")}});

  EXPECT_EQ(run(QStringLiteral("document.characterSet")).toString(), "UTF-8");
  EXPECT_EQ(run(QStringLiteral("document.getElementById('title').textContent")).toString(), text);
  EXPECT_TRUE(
      run(QStringLiteral("document.getElementById('m-2').textContent")).toString().contains(text));
}

// A style whose own script moves its header into the chat keeps it there as messages come.
TEST_F(InstalledStyleInView, AHeaderTheStyleMovedIntoTheChatStaysThroughUpdates) {
  open(
      {{QStringLiteral("Header.html"), QStringLiteral("<div id='Header'>IM with %chatName%</div>")},
       {QStringLiteral("Footer.html"),
        QStringLiteral("<script>document.getElementById('Chat').prepend("
                       "document.getElementById('Header'));</script>")}});
  const QString header = QStringLiteral(
      "(() => { const header = document.querySelector('#Chat > #Header');"
      " return header ? header.textContent + ' ' + (header === header.parentNode.firstChild) :"
      " ''; })()");
  ASSERT_EQ(run(header).toString(), "IM with Ada true");

  input.page.chat.messages += minimalTranscriptMessages(1, 4);
  view->setInput(input, callbacks);
  ASSERT_TRUE(testsupport::waitUntil([this] { return view->isSettled(); }, settleTimeoutMs));
  EXPECT_TRUE(run(QStringLiteral("!!document.getElementById('m-4')")).toBool());
  EXPECT_EQ(run(header).toString(), "IM with Ada true");

  // Another chat, even of the same name, gets a page of its own: the style's script puts the
  // header in front of the messages again.
  run(QStringLiteral("window.quorvexTestMark = true"));
  input.page.chat.id = QStringLiteral("tg:10");
  input.page.chat.messages = minimalTranscriptMessages(2, 20);
  update();
  EXPECT_FALSE(run(QStringLiteral("window.quorvexTestMark === true")).toBool());
  EXPECT_TRUE(run(QStringLiteral("!!document.getElementById('m-20') &&"
                                 " !document.getElementById('m-1')"))
                  .toBool());
  EXPECT_EQ(run(header).toString(), "IM with Ada true");
}

// What a style's script put into the page for one chat never shows in the next: each chat's page
// starts anew, its scripts running as on a first load, and each load writes the page once.
TEST_F(InstalledStyleInView, AnotherChatStartsTheStylesPageAnew) {
  open({{QStringLiteral("Header.html"), QStringLiteral("<div id='Header'>Chats</div>")},
        {QStringLiteral("Footer.html"),
         QStringLiteral("<script>document.getElementById('Chat').insertAdjacentHTML('beforeend',"
                        " '<div id=\"note\">Conversation: secret of ' +"
                        " document.querySelector('[id^=\"m-\"]').textContent.slice(0, 12) +"
                        " '</div>');</script>")}});
  EXPECT_EQ(wholePagesWritten, 1);
  const QString notes = QStringLiteral(
      "Array.from(document.querySelectorAll('#note'), (note) => note.textContent).join('|')");
  ASSERT_EQ(run(notes).toString(), "Conversation: secret of Message 1: a");

  input.page.chat.id = QStringLiteral("tg:10");
  input.page.chat.messages = minimalTranscriptMessages(2, 20);
  update();
  EXPECT_EQ(run(notes).toString(), "Conversation: secret of Message 20: ");
  EXPECT_FALSE(run(QStringLiteral("document.body.textContent.includes('Message 1:')")).toBool());
  EXPECT_EQ(wholePagesWritten, 2);
}

// A style's scripts that wrap each message in an element of their own, or move it out of the
// chat: each update leaves every message exactly once, brought up to date where it stands.
TEST_F(InstalledStyleInView, EachMessageStaysOnceWhereverTheStylesScriptsPutIt) {
  const struct {
    const char *name;
    const char *footer;
  } cases[] = {
      {"wrapped", "<script>const wrapAll = () => { for (const message of document.querySelectorAll("
                  "'#Chat > [id^=\"m-\"]')) { const wrapper = document.createElement('div');"
                  " wrapper.id = 'wrap-' + message.id; message.replaceWith(wrapper);"
                  " wrapper.append(message); } }; wrapAll(); new MutationObserver(wrapAll).observe("
                  "document.getElementById('Chat'), {childList: true});</script>"},
      {"moved out",
       "<div id='aside'></div><script>const moveAll = () => document.getElementById('aside')"
       ".append(...document.querySelectorAll('#Chat > [id^=\"m-\"]')); moveAll();"
       " new MutationObserver(moveAll).observe(document.getElementById('Chat'),"
       " {childList: true});</script>"},
  };
  for (const auto &scripted : cases) {
    SCOPED_TRACE(scripted.name);
    input.page.chat.messages = minimalTranscriptMessages(3);
    open({{QStringLiteral("Footer.html"), QLatin1String(scripted.footer)}});
    for (int id = 4; id <= 7; ++id) {
      input.page.chat.messages += minimalTranscriptMessages(1, id);
      input.page.chat.messages[1].text = QStringLiteral("edited %1").arg(id);
      update();
    }
    const QString counts =
        QStringLiteral("['1', '2', '3', '4', '5', '6', '7'].map((id) =>"
                       " document.querySelectorAll(`[id=\"m-${id}\"]`).length).join('') + ' ' +"
                       " document.querySelectorAll('[id^=\"m-\"]').length");
    EXPECT_TRUE(testsupport::waitUntil([&] { return run(counts).toString() == u"1111111 7"; }))
        << run(counts).toString().toStdString();
    EXPECT_EQ(run(QStringLiteral("document.getElementById('m-2').textContent.trim()")).toString(),
              "edited 7");
    view.reset();
  }
}

// What a style's script put into the chat keeps its place through updates: its header before the
// messages (also before older ones arriving above), markup without an id between them (a day
// separator), and what it put after them, an element named like a message among it.
TEST_F(InstalledStyleInView, TheStylesOwnMarkupInTheChatKeepsItsPlace) {
  open({{QStringLiteral("Header.html"), QStringLiteral("<div id='Header'>IM</div>")},
        {QStringLiteral("Footer.html"),
         QStringLiteral("<script>const chat = document.getElementById('Chat');"
                        " chat.prepend(document.getElementById('Header'));"
                        " document.getElementById('m-2').insertAdjacentHTML('beforebegin',"
                        " '<div class=\"day\">Today</div>');"
                        " chat.insertAdjacentHTML('beforeend', '<div id=\"end\"></div>"
                        "<nav id=\"m-menu\"></nav>');</script>")}});
  const QString order =
      QStringLiteral("Array.from(document.getElementById('Chat').children, (child) => child.id ||"
                     " child.className).join(' ')");
  ASSERT_EQ(run(order).toString(), "Header m-1 day m-2 m-3 end m-menu");

  input.page.chat.messages += minimalTranscriptMessages(1, 4);
  update();
  input.page.chat.messages.prepend(minimalTranscriptMessages(1, 0).constFirst());
  input.page.chat.messages.removeAt(2);
  update();
  EXPECT_EQ(run(order).toString(), "Header m-0 m-1 day m-3 m-4 end m-menu");
}

// A style whose Outgoing folder holds only its picture writes outgoing messages as cards of its
// Incoming templates, their picture named in that folder, like the incoming ones around them.
TEST_F(InstalledStyleInView, OutgoingMessagesOfAnOutgoingFolderWithoutTemplatesAreCardsToo) {
  open({{QStringLiteral("Incoming/Content.html"),
         QStringLiteral("<div class='card'>%message%<img src='%userIconPath%'></div>")},
        {QStringLiteral("Outgoing/buddy_icon.png"), QStringLiteral("png")}},
       {}, {QStringLiteral("Content.html")});
  EXPECT_EQ(run(QStringLiteral(
                    "[...document.querySelectorAll('#Chat > [id^=\"m-\"]')].map((m) => m.id + ' ' +"
                    " m.className + ' ' + m.querySelector('img')?.getAttribute('src')).join(', ')"))
                .toString(),
            "m-1 card Incoming/buddy_icon.png, m-2 card Incoming/buddy_icon.png, "
            "m-3 card Incoming/buddy_icon.png");
}

// A style's huge sheet, picture and font are refused as the page loads them; the page shows its
// messages with the rest of its style all the same.
TEST_F(InstalledStyleInView, HugeFilesOfAStyleAreRefusedAndThePageWorks) {
  messagestylefixture::WarningLog warnings;
  open({{QStringLiteral("Header.html"),
         QStringLiteral("<link rel='stylesheet' href='small.css'><style>@font-face{"
                        "font-family:Huge;src:url('huge.ttf')}#title{font-family:Huge}</style>"
                        "<h1 id='title'>%chatName%</h1><img id='huge' src='huge.png'>")},
        {QStringLiteral("small.css"), QStringLiteral("#title{color:rgb(1, 2, 3)}")},
        {QStringLiteral("main.css"), QString()},
        {QStringLiteral("huge.png"), QString()},
        {QStringLiteral("huge.ttf"), QString()}},
       /*hugeFiles=*/{QStringLiteral("main.css"), QStringLiteral("huge.png"),
                      QStringLiteral("huge.ttf")});

  EXPECT_TRUE(run(QStringLiteral("['m-1', 'm-2', 'm-3'].every((id) =>"
                                 " document.getElementById(id))"))
                  .toBool());
  EXPECT_TRUE(testsupport::waitUntil([this] {
    return run(QStringLiteral("getComputedStyle(document.getElementById('title')).color"))
               .toString() == u"rgb(1, 2, 3)";
  }));
  EXPECT_TRUE(testsupport::waitUntil(
      [this] { return run(QStringLiteral("document.getElementById('huge').complete")).toBool(); }));
  EXPECT_EQ(run(QStringLiteral("document.getElementById('huge').naturalWidth")).toInt(), 0);
  // The page names no sheet of the style's: its main sheet is refused where it is flattened.
  for (const auto &[name, refusal] :
       {std::pair{"main.css", "larger than"}, std::pair{"huge.png", "more than"},
        std::pair{"huge.ttf", "more than"}}) {
    const QString path = style.resourcesURL + u'/' + QLatin1String(name);
    EXPECT_TRUE(testsupport::waitUntil([&] { return warnings.has({path, refusal}); })) << name;
  }
}

// The engine resolves no import of the style's: the page names none of its sheets, an import
// under a media list is read by the flattening and applies within it, a sheet the style's markup
// links is served flattened
// within the bounds (a sheet imported twice at each of eight levels), and no other file is taken
// for a sheet, though the page is in quirks mode.
TEST_F(InstalledStyleInView, TheEngineResolvesNoImportOfTheStyle) {
  QList<std::pair<QString, QString>> files = {
      {QStringLiteral("main.css"), QStringLiteral("@import url(x.css) screen;#m{color:red}")},
      {QStringLiteral("x.css"), QStringLiteral("#t{color:rgb(9, 9, 9)}")},
      {QStringLiteral("sheet.txt"), QStringLiteral("#q{color:rgb(3, 3, 3)}")},
      {QStringLiteral("Header.html"),
       QStringLiteral("<link rel='stylesheet' href='l1.css'><link rel='stylesheet' "
                      "href='sheet.txt'><p id='t'>t</p><p id='l'>l</p><p id='q'>q</p>")},
      {QStringLiteral("l1.css"),
       QStringLiteral("@import 'l2.css';@import 'l2.css';#l{color:rgb(2, 2, 2)}")},
      {QStringLiteral("l8.css"), QStringLiteral("#l8{}")}};
  for (int level = 2; level < 8; ++level)
    files.append({QStringLiteral("l%1.css").arg(level),
                  QStringLiteral("@import 'l%1.css';@import 'l%1.css';").arg(level + 1)});
  open(files);
  EXPECT_TRUE(testsupport::waitUntil([this] {
    return run(QStringLiteral("getComputedStyle(document.getElementById('l')).color")).toString() ==
           u"rgb(2, 2, 2)";
  }));
  EXPECT_EQ(run(QStringLiteral(
                    "(() => { let n = 0; const walk = (sheet) => { let rules; try { rules = "
                    "sheet.cssRules; } catch (e) { return; } for (const r of rules) if (r "
                    "instanceof CSSImportRule) { if (!r.href.startsWith('data:')) n++; if "
                    "(r.styleSheet) walk(r.styleSheet); } }; for (const s of document.styleSheets) "
                    "walk(s); return n; })()"))
                .toInt(),
            0);
  EXPECT_EQ(run(QStringLiteral("getComputedStyle(document.getElementById('t')).color")).toString(),
            u"rgb(9, 9, 9)");
  EXPECT_NE(run(QStringLiteral("getComputedStyle(document.getElementById('q')).color")).toString(),
            u"rgb(3, 3, 3)");
}

// Everything a style's script can reach to act for the reader, for message 2: the bridge object
// of the page's own world, the relay event, the web channel's transport if it were there, and
// clicks on the badges, the document links and the reaction picker. The posts go out as the page
// loads as well (clicks on links then would be the style's own page navigating away).
constexpr auto styleInViewHostileScript = R"JS(
window.quorvexHostilePosts = () => {
  for (const action of ['reply', 'forward', 'edit', 'delete', 'saveDocument', 'react',
                        'loadOlder']) {
    const message = {action, id: '2', emoji: '🔥'};
    window.webkit?.messageHandlers?.pulse?.postMessage(message);
    for (const target of [window, document, document.body]) {
      target.dispatchEvent(new CustomEvent(RELAY, {detail: JSON.stringify(message),
                                                   bubbles: true}));
    }
    if (window.qt?.webChannelTransport && window.QWebChannel) {
      new QWebChannel(qt.webChannelTransport, (channel) => channel.objects.pulse.post(message));
    }
  }
};
window.quorvexHostileClicks = () => {
  const clickAll = (selector) => {
    for (const element of document.querySelectorAll(selector)) {
      element.click();
      element.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}));
    }
  };
  clickAll('[data-reaction], [data-quorvex-document]');
  document.getElementById('m-2').dispatchEvent(
      new MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: true}));
  clickAll('#quorvex-reaction-picker button');
  document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}));
};
quorvexHostilePosts();
)JS";

// An installed style's scripts share the page with the application's page scripts: nothing they
// post or click reaches the application, while the reader's own clicks on the same page do.
TEST_F(InstalledStyleInView, StyleScriptsCannotActForTheReader) {
  input.page.chat.messages[1].reactions = {{QStringLiteral("👍"), 1, false}};
  input.page.chat.messages[2].documentName = QStringLiteral("report.pdf");
  const QString hostile =
      QString::fromUtf8(styleInViewHostileScript)
          .replace(QLatin1String("RELAY"),
                   HtmlEscaping::scriptString(QLatin1String(TranscriptBridge::relayEvent)));
  open({{QStringLiteral("Footer.html"), QStringLiteral("<script>%1</script>").arg(hostile)}});
  EXPECT_TRUE(run(QStringLiteral("typeof window.quorvexHostilePosts === 'function'")).toBool());
  // Once more with the application's scripts all in place and the channel connected.
  run(QStringLiteral("quorvexHostilePosts(); quorvexHostileClicks();"));
  QTest::qWait(300);
  EXPECT_TRUE(calls.isEmpty()) << calls.join(u' ').toStdString();

  readerClick(QStringLiteral("[data-reaction]"));
  ASSERT_TRUE(testsupport::waitUntil([this] { return !calls.isEmpty(); }));
  readerClick(QStringLiteral("[data-quorvex-document]"));
  ASSERT_TRUE(testsupport::waitUntil([this] { return calls.size() == 2; }));
  QTest::qWait(100);
  EXPECT_EQ(calls, (QStringList{QStringLiteral("react:👍:2"), QStringLiteral("saveDocument:3")}));
}

// The memory of this process and every process it started (the web engine's), in MB: what each
// maps of its own and its share of what they share.
double memoryOfTheProcessTreeMB() {
  QHash<qint64, qint64> parents;
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!entry.toLongLong() || !stat.open(QIODevice::ReadOnly))
      continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1)
      parents.insert(entry.toLongLong(), fields[1].toLongLong());
  }
  const qint64 self = QCoreApplication::applicationPid();
  double kilobytes = 0;
  for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
    qint64 ancestor = it.key();
    while (ancestor > 1 && ancestor != self)
      ancestor = parents.value(ancestor, 0);
    if (ancestor != self)
      continue;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
    if (!rollup.open(QIODevice::ReadOnly))
      continue;
    for (const QByteArray &line : rollup.readAll().split('\n'))
      if (line.startsWith("Pss:"))
        kilobytes += line.mid(4).trimmed().split(' ').value(0).toDouble();
  }
  return kilobytes / 1024;
}

// A style made to attack the page: sheets that nearly fill the bounds of the flattened sheets,
// a sheet imported twice at each of 16 levels, 40 distinct sheets of 1 MiB, 30 pictures of
// 64 MiB, 30 small files of a picture that takes 576 MB drawn, 20 SVG pictures of 1 MiB, one of
// 16 MiB and a small one of a billion shapes. The page shows its messages with what fits of the
// style, its style block bounded; no main-thread turn after the view's creation is long, and
// what the processes hold stays bounded.
TEST_F(InstalledStyleInView, AHostileStyleOfManySheetsPicturesAndSvgsStaysBounded) {
  open();
  const double emptyMB = memoryOfTheProcessTreeMB();
  view.reset();

  const QString resources =
      folder.filePath(QStringLiteral("Written.quorvexview/Contents/Resources/"));
  // First sheets that nearly fill the bound, with nearly as many references as the block may
  // have, each to another file: the costliest block.
  QUrl reference = LocalMediaUrls::folderUrl(QDir::cleanPath(resources));
  reference.setPath(reference.path() + QStringLiteral("p00000.png"));
  const qsizetype rewritten =
      qsizetype(strlen("a{b:url('')}")) + reference.toString(QUrl::FullyEncoded).size();
  const int referenceCount = AdiumMessageStyleSheets::flattenedReferencesCap - 16;
  QByteArray references;
  for (int i = 0; i < referenceCount; ++i)
    references += "a{b:url(p" + QByteArray::number(10000 + i) + ".png)}";
  emoticonfixture::writeFile(resources + QStringLiteral("refs.css"), references);
  const qsizetype padding =
      AdiumMessageStyleSheets::flattenedCharactersCap - 8192 - referenceCount * rewritten;
  for (const char *name : {"pad1.css", "pad2.css"})
    emoticonfixture::writeFile(resources + QLatin1String(name), QByteArray(padding / 2, ' '));
  QByteArray main = "@import 'refs.css';@import 'pad1.css';@import 'pad2.css';"
                    "@import 'l1.css';@import 'l1.css';";
  for (int level = 1; level < 16; ++level)
    emoticonfixture::writeFile(resources + QStringLiteral("l%1.css").arg(level),
                               QStringLiteral("l%1{}@import 'l%2.css';@import 'l%2.css';")
                                   .arg(level)
                                   .arg(level + 1)
                                   .toUtf8());
  emoticonfixture::writeFile(resources + QStringLiteral("l16.css"), QByteArray(2000, ' '));
  const QByteArray rule = "a{color:red}\n";
  for (int i = 0; i < 40; ++i) {
    main += "@import 'big" + QByteArray::number(i) + ".css';";
    emoticonfixture::writeFile(resources + QStringLiteral("big%1.css").arg(i),
                               rule.repeated(int(MessageStyleFiles::pageFileCap / rule.size())));
  }
  emoticonfixture::writeFile(resources + QStringLiteral("main.css"), main);
  QFile picture(resources + QStringLiteral("picture.png"));
  ASSERT_TRUE(picture.open(QIODevice::WriteOnly) && picture.resize(64 * 1024 * 1024));
  {
    // A small file of a picture that takes 576 MB drawn.
    QImage bomb(12000, 12000, QImage::Format_Mono);
    bomb.fill(1);
    ASSERT_TRUE(bomb.save(resources + QStringLiteral("bomb.png"), "PNG"));
  }
  const QByteArray shape = "<rect x='1' y='2' width='3' height='4' fill='red'/>\n";
  const auto svg = [&shape](qint64 size) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" +
           shape.repeated(int(size / shape.size())) + "</svg>";
  };
  QString header =
      QStringLiteral("<div id='pictures'><img width='100' height='100' src='laughs.svg'>");
  for (int i = 0; i < 30; ++i)
    header += QStringLiteral("<img width='10' height='10' src='picture.png?%1'>"
                             "<img width='100' height='100' src='bomb.png?%1'>")
                  .arg(i);
  for (int i = 0; i < 20; ++i) {
    emoticonfixture::writeFile(resources + QStringLiteral("v%1.svg").arg(i),
                               svg(MessageStyleFiles::pageFileCap - 200));
    header += QStringLiteral("<img width='10' height='10' src='v%1.svg'>").arg(i);
  }
  emoticonfixture::writeFile(resources + QStringLiteral("huge.svg"), svg(16 * 1024 * 1024));
  // A few kilobytes that would make a billion rectangles: ten uses of the group before, nine
  // levels deep. First on the page, before the documents' total is spent.
  QByteArray laughs = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><defs>"
                      "<rect id='l0' width='1' height='1' fill='red'/>";
  for (int level = 1; level <= 9; ++level)
    laughs += "<g id='l" + QByteArray::number(level) + "'>" +
              QByteArray("<use href='#l" + QByteArray::number(level - 1) + "'/>").repeated(10) +
              "</g>";
  emoticonfixture::writeFile(resources + QStringLiteral("laughs.svg"),
                             laughs + "</defs><use href='#l9'/></svg>");
  header += QStringLiteral("<img width='10' height='10' src='huge.svg'></div>");

  write({{QStringLiteral("Header.html"), header}});
  // The view's creation writes the page and is measured apart; every turn after it, while the
  // page loads its sheets and pictures, stays short.
  const testsupport::TurnCost creation = testsupport::costOf([this] { create(); });
  testsupport::TurnCost turns =
      testsupport::longestTurnUntil([this] { return view->isSettled(); }, settleTimeoutMs);
  ASSERT_TRUE(view->isSettled());
  EXPECT_TRUE(run(QStringLiteral("['m-1', 'm-2', 'm-3'].every((id) =>"
                                 " document.getElementById(id))"))
                  .toBool());
  // The pictures asked after without waiting for the answer in a turn of its own.
  struct ImagesAsked {
    bool complete = false;
    bool asking = false;
  };
  const auto images = std::make_shared<ImagesAsked>();
  turns.include(testsupport::longestTurnUntil(
      [this, images] {
        if (!images->asking) {
          images->asking = true;
          view->page().runJavaScript(
              QStringLiteral("[...document.images].every((i) => i.complete)"),
              [images](const QVariant &complete) {
                images->complete = complete.toBool();
                images->asking = false;
              });
        }
        return images->complete;
      },
      60000));
  EXPECT_TRUE(images->complete);
  const qsizetype block =
      run(QStringLiteral("document.getElementById('quorvex-flattened-messageview-css')"
                         ".textContent.length"))
          .toLongLong();
  EXPECT_GT(block, AdiumMessageStyleSheets::flattenedCharactersCap - 16384);
  EXPECT_LE(block, AdiumMessageStyleSheets::flattenedCharactersCap + 4096);
  // What the engine holds once it had time to lay the page out and draw it.
  QTest::qWait(2000);
  const double aboveMB = memoryOfTheProcessTreeMB() - emptyMB;
  std::printf("Hostile style: the view's creation %s; the longest main-thread turn after it %s; "
              "the processes hold %.0f MB above an empty page\n",
              creation.text().c_str(), turns.text().c_str(), aboveMB);
  EXPECT_TRUE(testsupport::withinTurnBounds(turns)) << turns.text();
  EXPECT_LT(aboveMB, 400);
}

// Deleting the style the view shows sends its folder to the Trash without the page the view
// wrote there (the open chat's messages); the view goes on to the style chosen instead.
TEST_F(InstalledStyleInView, DeletingTheShownStyleKeepsTheChatOutOfTheTrash) {
  testsupport::TempDataHome home;
  testsupport::TempPreferences preferences;
  AdiumMessageStyleManager manager(*preferences);
  messagestylefixture::writeBundle(
      manager.stylesDirectory() + QStringLiteral("/Shown.quorvexview"),
      {messagestylefixture::identified(QStringLiteral("org.example.shown"),
                                       QStringLiteral("Shown"))});
  manager.reload();
  style = *manager.style(QStringLiteral("adium:org.example.shown"));
  input.page.storedSelection = messagestylefixture::selection(style);
  view = std::make_unique<WebMessageTranscriptView>(
      InstalledStylePage::writer(
          [&manager](const QString &selection) { return manager.style(selection); },
          BuiltInTranscriptPageWriter::writer()),
      input, callbacks);
  view->resize(500, 400);
  view->show();
  ASSERT_TRUE(testsupport::waitUntil([this] { return view->isSettled(); }, settleTimeoutMs));
  const QString pageFile = view->pageFilePath().value_or(QString());
  ASSERT_EQ(QFileInfo(pageFile).absolutePath(), QDir(style.resourcesURL).absolutePath());

  ASSERT_EQ(manager.deleteStyle(style), std::nullopt);
  const QString trashed = home.dir.filePath(QStringLiteral("Trash/files/Shown.quorvexview"));
  ASSERT_TRUE(QFileInfo(trashed + QStringLiteral("/Contents/Info.plist")).isFile());
  const QStringList trashedFiles =
      QDir(trashed + QStringLiteral("/Contents/Resources"))
          .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  EXPECT_EQ(trashedFiles, QStringList{QStringLiteral("Content.html")});
  EXPECT_FALSE(QFileInfo::exists(pageFile));

  // The chat in the style chosen instead, a new message with it.
  input.page.style = QStringLiteral("nightShiftMoonstone");
  input.page.storedSelection.clear();
  input.page.chat.messages += minimalTranscriptMessages(1, 4);
  update();
  EXPECT_TRUE(run(QStringLiteral("!!document.getElementById('m-4')")).toBool());
  EXPECT_EQ(view->recoveryAttempts(), 0);
  // Before the manager its writer asks.
  view.reset();
}

} // namespace
