#include "transcript/WebMessageTranscriptView.h"
#include "MessageStyleFixture.h"
#include "core/HtmlEscaping.h"
#include "support/transcript/CameraPhoto.h"
#include "support/transcript/MinimalTranscriptPage.h"
#include "support/transcript/ReaderMouse.h"
#include "support/transcript/RecordingCallbacks.h"
#include "support/transcript/StickerFixture.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/DroppedFiles.h"
#include "transcript/FileDropWebView.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/RenderProcessUse.h"
#include "transcript/TranscriptLinkClicks.h"
#include "transcript/TranscriptScriptCall.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <signal.h>
#include <string>

namespace {

// The link the link tests add over the page.
constexpr auto testLinkSelector = "#quorvex-test-link";

// A server on 127.0.0.1 that counts the connections made to it: a page that reaches it went to
// the network.
struct CountingServer {
  CountingServer() {
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      ++connections;
      delete server.nextPendingConnection();
    });
  }
  QString site() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()); }

  QTcpServer server;
  int connections = 0;
};

class WebMessageTranscriptViewTest : public ::testing::Test {
protected:
  WebMessageTranscriptViewTest() {
    input.page.chat.id = QStringLiteral("tg:7");
    input.page.chat.title = QStringLiteral("Ada");
    input.page.chat.messages = minimalTranscriptMessages(5);
    input.page.style = QStringLiteral("nightShiftMoonstone");
    callbacks = recordingTranscriptCallbacks(calls);
  }

  TranscriptPageWriter writer() {
    return [this](const TranscriptPageRequest &request) {
      // Stamped pages differ on every write, as a real page does for every key.
      const QString stamp = stampWrites
                                ? QStringLiteral("<meta name='write' content='%1'>").arg(++writes)
                                : QString();
      TranscriptPage page = minimalTranscriptPage(request, headExtra + stamp);
      page.resourcesFolder = resourcesFolder;
      if (resourcesFolder)
        page.allowList.allowFolder(*resourcesFolder);
      return page;
    };
  }

  // settleMs: how long the first page may take to be ready (a bound on waiting, not a check).
  void open(int settleMs = 20000) {
    view = std::make_unique<WebMessageTranscriptView>(pageWriter ? *pageWriter : writer(), input,
                                                      callbacks);
    // Before the view's first document is created: its load has only been asked for.
    for (const QWebEngineScript &script : pageScripts)
      view->page().scripts().insert(script);
    view->setLinkOpener([this](const QUrl &url) { opened << url; });
    QObject::connect(&view->page(), &QWebEnginePage::linkHovered,
                     [this](const QString &url) { hoveredLink = url; });
    view->resize(400, 300);
    view->show();
    ASSERT_TRUE(settle(settleMs)) << pageState();
  }
  // What tells a page that is slow from one that is stuck, for a failure's message.
  std::string pageState() {
    const qint64 pid = view->page().renderProcessPid();
    const std::optional<RenderProcessUse> use = RenderProcessUse::read(pid);
    return "the view was reloaded " + std::to_string(view->recoveryAttempts()) +
           " times; its page's process " + std::to_string(pid) +
           (use ? " ran " + std::to_string(use->processRunNs / 1'000'000) +
                      " ms in all, its main thread " +
                      std::to_string(use->mainThreadRunNs / 1'000'000) + " ms, and waited " +
                      std::to_string(use->mainThreadWaitNs / 1'000'000) + " ms for a processor"
                : std::string(" is gone"));
  }
  void apply() { view->setInput(input, callbacks); }
  // Scripts of the test's, given the view's page as it is made.
  QList<QWebEngineScript> pageScripts;
  // The view's pages are written in an installed style named name, made in folder with the
  // template given (the style's default one when none); messages as given.
  void useInstalledStyle(const QTemporaryDir &folder, const QString &name,
                         const QByteArray &layout = {}) {
    const QString bundle = messagestylefixture::writeBundle(
        folder.filePath(name + QStringLiteral(".quorvexview")),
        {messagestylefixture::identified(QStringLiteral("org.example.") + name.toLower(), name)});
    if (!layout.isEmpty()) {
      QFile file(bundle + QStringLiteral("/Contents/Resources/Template.html"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(layout);
    }
    const std::optional<AdiumMessageStyle> style = AdiumMessageStyleBundle::read(bundle);
    ASSERT_TRUE(style);
    pageWriter = messagestylefixture::installedStyleWriter(*style);
    input.page.style = QStringLiteral("adiumMessageStyle");
    input.page.storedSelection = messagestylefixture::selection(*style);
  }

  bool settle(int timeoutMs = 20000) {
    return waitUntil([this] { return view->isSettled(); }, timeoutMs);
  }
  // Waits for condition however long a starved machine keeps the page waiting for a processor:
  // gives up once the page's main thread has run workMs of its own since (a page stuck at its
  // work), or after hangMs by the clock (one that runs nothing at all).
  bool settleByWork(qint64 workMs, int hangMs) {
    return waitForWork([this] { return view->isSettled(); }, workMs, hangMs);
  }
  bool waitForWork(const std::function<bool()> &condition, qint64 workMs, int hangMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 pid = 0;
    qint64 fromNs = 0;
    qint64 ranNs = 0;
    while (!condition()) {
      const qint64 now = view->page().renderProcessPid();
      if (const std::optional<RenderProcessUse> use = RenderProcessUse::read(now)) {
        if (now == pid)
          ranNs += use->mainThreadRunNs - fromNs;
        pid = now;
        fromNs = use->mainThreadRunNs;
      }
      if (ranNs >= workMs * 1'000'000 || elapsed.elapsed() > hangMs)
        return false;
      QTest::qWait(10);
    }
    return true;
  }
  static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
      if (elapsed.elapsed() > timeoutMs)
        return false;
      QTest::qWait(10);
    }
    return true;
  }

  // Runs script where the page's own scripts run, or in another world.
  QVariant run(const QString &script, quint32 world = QWebEngineScript::MainWorld) {
    return runInPage(view->page(), script, world);
  }
  // Ends the page's process: whether the page loaded again shows the element id at its top.
  bool reloadedAfterAnEndAt(const QString &id) {
    ::kill(pid_t(view->page().renderProcessPid()), SIGKILL);
    if (!waitUntil([&] { return view->recoveryAttempts() == 1 && view->isSettled(); }))
      return false;
    return waitUntil(
        [&] {
          return std::abs(run(QStringLiteral("document.getElementById('%1').getBoundingClientRect()"
                                             ".top")
                                  .arg(id))
                              .toDouble()) < 2;
        },
        5000);
  }
  QString messageIDs() {
    return run(QStringLiteral("[...document.querySelectorAll('#transcript > [id^=\"m-\"]')]"
                              ".map(e => e.id.slice(2)).join(',')"))
        .toString();
  }
  // A mark on the open document: gone once a new page was loaded.
  void markDocument() { run(QStringLiteral("window.quorvexTestMark = true")); }
  bool documentMarked() { return run(QStringLiteral("window.quorvexTestMark === true")).toBool(); }
  void post(const QString &body) {
    run(QStringLiteral("window.webkit.messageHandlers.pulse.postMessage(%1)").arg(body));
  }
  // The page is still the transcript the view loaded from pageUrl, whole and up to date.
  void expectTheTranscript(const QUrl &pageUrl) {
    EXPECT_EQ(view->page().url(), pageUrl);
    EXPECT_EQ(messageIDs(), "1,2,3,4,5");
    EXPECT_TRUE(view->isSettled());
  }
  // A link over the view's top left corner in place of any earlier one; setup runs with it as
  // "a".
  void addLink(const QString &href, const QString &setup = {}) {
    run(QStringLiteral("(() => { document.querySelector(%1)?.remove();"
                       " const a = document.createElement('a'); a.id = %2; a.href = %3;"
                       " a.textContent = 'link'; a.style = 'position:fixed;left:0;top:0;"
                       "width:120px;height:60px;z-index:9;display:block;background:#ccc';"
                       " document.body.append(a); %4 })()")
            .arg(HtmlEscaping::scriptString(QLatin1String(testLinkSelector)),
                 HtmlEscaping::scriptString(QLatin1String(testLinkSelector).sliced(1)),
                 HtmlEscaping::scriptString(href), setup));
  }
  // A reader's click at the element that selector finds. The pointer is brought there first,
  // until the page reports the link under it ("" for none), as a mouse does before it clicks.
  void readerClick(const QString &selector, const QString &link,
                   Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A page just loaded may still be scrolling to its end: the element is clicked once it
    // stays where it is.
    std::optional<QPoint> at = ReaderMouse::centre(view->webView(), selector);
    for (int tries = 0; at && tries < 50; ++tries) {
      QTest::qWait(50);
      const std::optional<QPoint> again = ReaderMouse::centre(view->webView(), selector);
      if (again == at)
        break;
      at = again;
    }
    ASSERT_TRUE(at) << "nothing to click in view at " << selector.toStdString();
    ReaderMouse::moveTo(view->webView(), *at);
    ASSERT_TRUE(waitUntil([&] { return QUrl(hoveredLink) == QUrl(link); }, 5000))
        << hoveredLink.toStdString();
    ASSERT_TRUE(ReaderMouse::click(view->webView(), *at, button, modifiers));
  }
  // The reader's triple click on the element selector finds (scrolled into sight), selecting its
  // paragraph, which holds contained.
  void readerSelects(const QString &selector, const QString &contained) {
    run(QStringLiteral("document.querySelector(%1).scrollIntoView({block: 'center'})")
            .arg(HtmlEscaping::scriptString(selector)));
    const std::optional<QPoint> at = ReaderMouse::centre(view->webView(), selector);
    ASSERT_TRUE(at);
    ASSERT_TRUE(ReaderMouse::clicks(view->webView(), *at, 3));
    ASSERT_TRUE(waitUntil([&] { return view->page().selectedText().contains(contained); }, 5000));
  }
  // Opens the right-click menu at selector with link under the pointer and triggers the entry
  // named chosen; the entries offered, in their order.
  QStringList chooseFromMenu(const QString &selector, const QString &link, const QString &chosen) {
    readerClick(selector, link, Qt::RightButton);
    if (!waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000))
      return {QStringLiteral("no menu")};
    QWidget *menu = QApplication::activePopupWidget();
    EXPECT_EQ(menu->objectName(), "transcriptContextMenu");
    QStringList offered;
    for (QAction *entry : menu->actions()) {
      offered << entry->text();
      if (entry->text() == chosen)
        entry->trigger();
    }
    menu->close();
    return offered;
  }

  TranscriptViewInput input;
  TranscriptCallbacks callbacks;
  QString headExtra;
  bool stampWrites = false;
  int writes = 0;
  std::optional<QString> resourcesFolder;
  // The pages the view writes, when not the test's minimal page.
  std::optional<TranscriptPageWriter> pageWriter;
  QStringList calls;
  QList<QUrl> opened;
  QString hoveredLink;
  std::unique_ptr<WebMessageTranscriptView> view;
};

TEST_F(WebMessageTranscriptViewTest, ContentChangesUpdateThePageAndKeyChangesLoadANewOne) {
  stampWrites = true;
  open();
  EXPECT_EQ(messageIDs(), "1,2,3,4,5");

  markDocument();
  input.page.chat.messages.removeAt(1);
  input.page.chat.messages << minimalTranscriptMessages(1, 6);
  input.page.chat.messages[0].text = QStringLiteral("edited <b>");
  apply();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(documentMarked());
  EXPECT_EQ(messageIDs(), "1,3,4,5,6");
  EXPECT_EQ(run(QStringLiteral("document.querySelector('#m-1 p').textContent")).toString(),
            "edited <b>");

  // Equal input: nothing is sent, and the new callbacks are used from then on.
  markDocument();
  QStringList replacedCalls;
  callbacks.onReply = [&](const Message &message) { replacedCalls << message.id; };
  apply();
  EXPECT_TRUE(view->isSettled());
  post(QStringLiteral("{action: 'reply', id: '3'}"));
  ASSERT_TRUE(waitUntil([&] { return !replacedCalls.isEmpty(); }));
  EXPECT_TRUE(calls.isEmpty());

  const std::pair<const char *, std::function<void(TranscriptViewInput &)>> keyChanges[] = {
      {"appearance", [](TranscriptViewInput &in) { in.page.dark = !in.page.dark; }},
      {"emoticon revision", [](TranscriptViewInput &in) { ++in.emoticonRevision; }},
      {"stored selection", [](TranscriptViewInput &in) { in.page.storedSelection = "adium:x"; }},
      {"variant", [](TranscriptViewInput &in) { in.page.selectedVariant = "Blue"; }},
      {"style", [](TranscriptViewInput &in) { in.page.style = "nightShiftEmber"; }},
      {"chat", [](TranscriptViewInput &in) { in.page.chat.id = "tg:8"; }},
  };
  for (const auto &[name, change] : keyChanges) {
    SCOPED_TRACE(name);
    markDocument();
    change(input);
    apply();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(documentMarked());
    EXPECT_EQ(messageIDs(), "1,3,4,5,6");
  }
}

TEST_F(WebMessageTranscriptViewTest, BurstOfChangesEndsWithTheNewestContent) {
  open();
  markDocument();
  for (int id = 6; id <= 40; ++id) {
    input.page.chat.messages << minimalTranscriptMessages(1, id);
    apply();
  }
  ASSERT_TRUE(settle());
  EXPECT_TRUE(documentMarked());
  EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('[id^=\"m-\"]').length")).toInt(), 40);
  EXPECT_EQ(
      run(QStringLiteral("document.querySelector('#transcript').lastElementChild.id")).toString(),
      "m-40");
}

TEST_F(WebMessageTranscriptViewTest, SearchMatchIsOutlinedAndCentredInAnOpenAndANewPage) {
  input.page.chat.messages = minimalTranscriptMessages(40);
  open();
  const QString centreOffset =
      QStringLiteral("(() => { const r = document.getElementById('m-12').getBoundingClientRect();"
                     " return Math.abs(r.top + r.height / 2 - window.innerHeight / 2); })()");
  const QString outline =
      QStringLiteral("getComputedStyle(document.getElementById('m-12')).outlineWidth");

  input.page.selectedSearchMessageID = QStringLiteral("12");
  apply();
  ASSERT_TRUE(settle());
  EXPECT_EQ(run(outline).toString(), "3px");
  EXPECT_LT(run(centreOffset).toDouble(), 40);

  input.page.dark = true;
  apply();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(waitUntil([&] { return run(centreOffset).toDouble() < 40; }, 5000));
  EXPECT_EQ(run(outline).toString(), "3px");
}

TEST_F(WebMessageTranscriptViewTest, NewOutgoingStickerScrollsToTheBottomWhenScrolledUp) {
  input.page.chat.messages = minimalTranscriptMessages(40);
  open();
  const QString distanceFromBottom =
      QStringLiteral("(() => { const e = document.scrollingElement;"
                     " return e.scrollHeight - e.clientHeight - e.scrollTop; })()");
  ASSERT_TRUE(settle());
  ASSERT_TRUE(waitUntil([&] { return run(distanceFromBottom).toDouble() < 2; }, 60000))
      << run(QStringLiteral("JSON.stringify({t: scrollY, h: document.scrollingElement.scrollHeight,"
                            " c: document.scrollingElement.clientHeight})"))
             .toString()
             .toStdString();
  // On a loaded machine the page may still be following its bottom when the reader scrolls up:
  // scroll again until the top holds for a few looks in a row.
  int stillAtTop = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        if (run(QStringLiteral("scrollY")).toDouble() == 0)
          return ++stillAtTop >= 3;
        stillAtTop = 0;
        run(QStringLiteral("document.scrollingElement.scrollTo({top: 0, behavior: 'instant'})"));
        return false;
      },
      5000));

  // Someone else's message leaves the reader where they are.
  input.page.chat.messages << minimalTranscriptMessages(1, 41);
  input.page.chat.messages.last().isOutgoing = false;
  apply();
  ASSERT_TRUE(settle());
  QTest::qWait(100);
  EXPECT_EQ(run(QStringLiteral("scrollY")).toDouble(), 0);

  Message sticker = minimalTranscriptMessages(1, 42).first();
  sticker.isOutgoing = true;
  sticker.mediaKind = MessageMediaKind::sticker;
  input.page.chat.messages << sticker;
  apply();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(waitUntil([&] { return run(distanceFromBottom).toDouble() < 2; }, 5000));
}

struct TranscriptBridgeCase {
  const char *name;
  const char *body;
  const char *call; // "" when the post is ignored
};

TEST_F(WebMessageTranscriptViewTest, BridgeMessagesReachTheirCallbacks) {
  headExtra = QStringLiteral("<script>window.webkit.messageHandlers.pulse.postMessage("
                             "{action: 'forward', id: '4'})</script>");
  open();
  // Posted while the page was still being parsed: held until the channel was ready.
  ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
  EXPECT_EQ(calls, QStringList{"forward:4"});

  const TranscriptBridgeCase cases[] = {
      {"reply", "{action: 'reply', id: '2'}", "reply:2"},
      {"edit", "{action: 'edit', id: '3'}", "edit:3"},
      {"delete", "{action: 'delete', id: '5'}", "delete:5"},
      {"save document", "{action: 'saveDocument', id: '1'}", "saveDocument:1"},
      {"react", "{action: 'react', id: '2', emoji: '❤️'}", "react:❤️:2"},
      {"react without emoji", "{action: 'react', id: '2'}", "react:👍:2"},
      {"react with empty emoji", "{action: 'react', id: '2', emoji: ''}", "react::2"},
      {"react with a number", "{action: 'react', id: '2', emoji: 7}", "react:👍:2"},
      {"load older", "{action: 'loadOlder'}", "loadOlder:1"},
      {"load older while loading", "{action: 'loadOlder'}", ""},
      {"unknown id", "{action: 'reply', id: '99'}", ""},
      {"id not a text", "{action: 'reply', id: 2}", ""},
      {"unknown action", "{action: 'open', id: '2'}", ""},
      {"action not a text", "{action: 1, id: '2'}", ""},
      {"not an object", "'reply'", ""},
  };
  for (const auto &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    calls.clear();
    post(QString::fromUtf8(testCase.body));
    // A known post after it: the channel keeps order, so whatever the first did is in by then.
    post(QStringLiteral("{action: 'forward', id: '1'}"));
    ASSERT_TRUE(waitUntil([&] { return calls.contains(u"forward:1"); }));
    QStringList expected;
    if (*testCase.call)
      expected << QString::fromUtf8(testCase.call);
    expected << QStringLiteral("forward:1");
    EXPECT_EQ(calls, expected);
  }
}

TEST_F(WebMessageTranscriptViewTest, PageScriptsCannotTakeTheBridgeAway) {
  open();
  // The channel lives in the application's own world: the page's scripts find no transport to
  // it, and what they do to their bridge object leaves the application's end alone.
  EXPECT_EQ(run(QStringLiteral("typeof qt + ' ' + typeof QWebChannel")).toString(),
            "undefined undefined");
  run(QStringLiteral("window.webkit = null; delete window.webkit;"));
  post(QStringLiteral("{action: 'reply', id: '2'}"));
  EXPECT_TRUE(waitUntil([&] { return calls == QStringList{"reply:2"}; }, 5000));
}

TEST_F(WebMessageTranscriptViewTest, JabberAndIrcPagesHideActionsAndTheBridgeOnlyLoadsOlder) {
  const QString pickerOpen = QStringLiteral("!!document.getElementById('quorvex-reaction-picker')");
  for (const char *chatID : {"irc:abc:#room", "jabber:ada@example.org"}) {
    SCOPED_TRACE(chatID);
    input.page.chat.id = QLatin1String(chatID);
    calls.clear();
    open();
    EXPECT_TRUE(run(QStringLiteral("window.quorvexJabber === true")).toBool());
    EXPECT_EQ(run(QStringLiteral("getComputedStyle(document.querySelector('.actions')).display"))
                  .toString(),
              "none");
    post(QStringLiteral("{action: 'reply', id: '2'}"));
    post(QStringLiteral("{action: 'react', id: '2', emoji: 'x'}"));
    post(QStringLiteral("{action: 'loadOlder'}"));
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    QTest::qWait(50);
    EXPECT_EQ(calls, QStringList{"loadOlder:1"});
    // Nor is there a reaction picker.
    readerClick(QStringLiteral("#m-5 p"), QString(), Qt::LeftButton, Qt::ControlModifier);
    QTest::qWait(200);
    EXPECT_FALSE(run(pickerOpen).toBool());
  }
  // A chat with reactions in the same view has the picker again.
  input.page.chat.id = QStringLiteral("tg:7");
  apply();
  ASSERT_TRUE(settle());
  readerClick(QStringLiteral("#m-5 p"), QString(), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(waitUntil([&] { return run(pickerOpen).toBool(); }, 5000));
}

TEST_F(WebMessageTranscriptViewTest, RendererCrashReloadsOnceThenShowsTheNoticeUntilTheKeyChanges) {
  open();
  const auto crash = [this] {
    const qint64 pid = view->page().renderProcessPid();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return view->page().renderProcessPid() != pid; }));
  };
  const QString bodyText = QStringLiteral("document.body ? document.body.innerText : ''");
  // The notice's own process going (as the out-of-memory killer would end it) leaves the notice
  // shown without a web page, never a blank view, whatever comes next.
  const auto plainNotice = [this] {
    const auto *label = view->findChild<QLabel *>(QStringLiteral("transcriptPlainNotice"));
    return label && label->isVisible() && label->text().contains(u"stopped responding") &&
           !view->webView().isVisible();
  };

  // Five times over, as a machine short of memory would: each time the chat comes back once
  // the style changes.
  const QString styles[] = {QStringLiteral("nightShiftSage"),
                            QStringLiteral("nightShiftMoonstone")};
  QStringList ids = {"1", "2", "3", "4", "5"};
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    crash();
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->recoveryAttempts(), 1);
    EXPECT_EQ(messageIDs(), ids.join(u','));
    if (round == 0) {
      // The new renderer came with a render widget of its own, whose clicks open links as well.
      const QString link = QStringLiteral("https://example.org/after");
      addLink(link);
      readerClick(QLatin1String(testLinkSelector), link);
      EXPECT_TRUE(waitUntil([&] { return opened == QList<QUrl>{QUrl(link)}; }, 5000));
    }

    crash();
    ASSERT_TRUE(
        waitUntil([&] { return run(bodyText).toString().contains(u"stopped responding"); }));
    EXPECT_EQ(view->recoveryAttempts(), 2);
    if (round == 0) {
      // The notice is not the transcript: its bridge reaches nothing, and changes are not sent.
      post(QStringLiteral("{action: 'reply', id: '2'}"));
      input.page.chat.messages << minimalTranscriptMessages(1, 6);
      ids << QStringLiteral("6");
      apply();
      QTest::qWait(200);
      EXPECT_TRUE(calls.isEmpty());
      EXPECT_TRUE(run(bodyText).toString().contains(u"stopped responding"));
    }

    crash();
    EXPECT_TRUE(waitUntil(plainNotice));
    EXPECT_EQ(view->recoveryAttempts(), 2);
    const int next = 7 + round;
    input.page.chat.messages << minimalTranscriptMessages(1, next);
    ids << QString::number(next);
    apply();
    QTest::qWait(200);
    EXPECT_TRUE(plainNotice());

    input.page.style = styles[round % 2];
    apply();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(view->webView().isVisible());
    EXPECT_EQ(view->recoveryAttempts(), 0);
    EXPECT_EQ(messageIDs(), ids.join(u','));
  }
}

// The page loaded again after its process ended leaves the keyboard focus where the reader
// put it: in the composer beside the transcript.
TEST_F(WebMessageTranscriptViewTest, AReloadAfterAnEndLeavesTheFocusInTheComposer) {
  QTemporaryDir folder;
  useInstalledStyle(folder, QStringLiteral("Plain"));
  open();
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  layout->addWidget(view.get());
  auto *composer = new QLineEdit(&window);
  layout->addWidget(composer);
  window.show();
  window.activateWindow();
  composer->setFocus();
  ASSERT_TRUE(waitUntil([&] { return composer->hasFocus(); }, 5000));
  ASSERT_TRUE(settle());
  const qint64 pid = view->page().renderProcessPid();
  ::kill(pid_t(pid), SIGKILL);
  ASSERT_TRUE(waitUntil([&] { return view->recoveryAttempts() == 1 && view->isSettled(); }));
  QTest::qWait(500);
  EXPECT_TRUE(composer->hasFocus())
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                      : "nothing");
  layout->removeWidget(view.get());
  view->setParent(nullptr);
}

// The page loaded again after its process ended opens where the reader was, not at its end:
// in the built-in look and in an installed style.
TEST_F(WebMessageTranscriptViewTest, AReloadAfterAnEndKeepsTheReadersPlace) {
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "installed style" : "built-in look");
    QTemporaryDir folder;
    if (installed)
      useInstalledStyle(folder, QStringLiteral("Plain"));
    input.page.chat.messages = minimalTranscriptMessages(200);
    open();
    view->show();
    ASSERT_TRUE(settle());
    run(QStringLiteral("document.getElementById('m-50').scrollIntoView({block: 'start'});"));
    ASSERT_TRUE(waitUntil([&] { return view->knowsReadingPlace(); }, 60000));
    EXPECT_TRUE(reloadedAfterAnEndAt(QStringLiteral("m-50")));
    view.reset();
  }
}

TEST_F(WebMessageTranscriptViewTest, ReloadAfterOlderMessagesCameBringsBackTheFormerFirstOne) {
  input.page.chat.messages = minimalTranscriptMessages(20, 21);
  open();
  // Older history arrives above; then the renderer goes and the page is loaded again.
  input.page.chat.messages = minimalTranscriptMessages(40);
  apply();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(reloadedAfterAnEndAt(QStringLiteral("m-21")));
}

TEST_F(WebMessageTranscriptViewTest, LinksGoToTheBrowserAndThePageNeverNavigatesAway) {
  CountingServer server;
  open();
  const QString site = server.site();
  const QUrl pageUrl = view->page().url();

  const struct {
    const char *name;
    QString href;
    const char *target;
    bool opensInBrowser;
  } links[] = {
      {"http", site + "a", "", true},
      {"http in a new window", site + "b", "_blank", true},
      {"http with escapes", site + "caf%C3%A9/a%20b%2Fc?q=%C3%A9&r=%26#%C3%A9", "", true},
      {"mailto", "mailto:ada@example.org", "", true},
      {"file", "file:///etc/hostname", "", false},
  };
  for (const auto &link : links) {
    SCOPED_TRACE(link.name);
    opened.clear();
    addLink(link.href, QStringLiteral("a.target = %1")
                           .arg(HtmlEscaping::scriptString(QLatin1String(link.target))));
    // A real click, on the link the pointer was brought to.
    readerClick(QLatin1String(testLinkSelector), link.href);
    if (link.opensInBrowser) {
      ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 5000));
      EXPECT_EQ(opened, QList<QUrl>{QUrl(link.href)});
    } else {
      QTest::qWait(300);
      EXPECT_TRUE(opened.isEmpty());
    }
  }
  EXPECT_EQ(server.connections, 0);
  expectTheTranscript(pageUrl);
}

// A page's scripts start navigations that the engine reports as link clicks: none of them
// reaches the browser or the network, and the page stays the transcript.
TEST_F(WebMessageTranscriptViewTest, ScriptsOpenNoLinkWithoutTheReadersClick) {
  CountingServer server;
  const auto withSite = [&](const char *script) {
    return QString::fromLatin1(script).replace(QLatin1String("SITE"),
                                               HtmlEscaping::scriptString(server.site()));
  };
  // Also while the page loads, for new windows.
  headExtra = QStringLiteral("<script>%1</script>")
                  .arg(withSite("window.open(SITE + 'loading'); const a ="
                                " document.createElement('a'); a.href = SITE + 'loading-link';"
                                " a.target = '_blank'; a.click();"));
  open();
  const QUrl pageUrl = view->page().url();

  const std::pair<const char *, const char *> scripts[] = {
      {"window.open", "window.open(SITE + 'open')"},
      {"window.open of a named window", "window.open(SITE + 'named', 'other', 'popup')"},
      {"scripted link click", "const a = document.createElement('a'); a.href = SITE + 'click';"
                              " document.body.append(a); a.click();"},
      {"scripted click on a link with a target",
       "const a = document.createElement('a'); a.href = SITE + 'target'; a.target = '_blank';"
       " document.body.append(a); a.click();"},
      {"dispatched click on a link",
       "const a = document.createElement('a'); a.href = SITE + 'dispatched';"
       " document.body.append(a); a.dispatchEvent(new MouseEvent('click', {bubbles: true}));"},
      {"form", "const f = document.createElement('form'); f.action = SITE + 'form';"
               " document.body.append(f); f.submit();"},
      {"form with a target",
       "const f = document.createElement('form'); f.action = SITE + 'form-target';"
       " f.target = '_blank'; document.body.append(f); f.submit();"},
      {"location assignment", "location.href = SITE + 'location'"},
      {"location replacement", "location.replace(SITE + 'replace')"},
  };
  for (const auto &[name, script] : scripts) {
    SCOPED_TRACE(name);
    run(QStringLiteral("{ %1 }").arg(withSite(script)));
    QTest::qWait(200);
    EXPECT_TRUE(opened.isEmpty()) << opened.value(0).toString().toStdString();
  }
  EXPECT_EQ(server.connections, 0);
  expectTheTranscript(pageUrl);
}

// Around the reader's click the page's scripts may rewrite the link or open another one: only
// the link that was under the pointer opens, only once, and only right after the click.
TEST_F(WebMessageTranscriptViewTest, OnlyTheLinkUnderTheReadersClickOpens) {
  CountingServer server;
  open();
  const QString link = server.site() + QStringLiteral("link");
  const auto late = TranscriptLinkClicks::clickWindow + std::chrono::milliseconds(200);
  const struct {
    const char *name;
    // Runs with "a", the link, "other", another address, and "late", past the click's window.
    const char *script;
    bool onTheLink;
    Qt::MouseButton button;
    bool opensTheLink;
  } cases[] = {
      {"plain click", "", true, Qt::LeftButton, true},
      {"middle click", "", true, Qt::MiddleButton, true},
      {"mousedown rewrites the link", "a.addEventListener('mousedown', () => { a.href = other; })",
       true, Qt::LeftButton, false},
      {"click rewrites the link", "a.addEventListener('click', () => { a.href = other; })", true,
       Qt::LeftButton, false},
      {"click opens another window instead",
       "a.addEventListener('click', (e) => { e.preventDefault(); window.open(other); })", true,
       Qt::LeftButton, false},
      {"click opens another window as well", "a.addEventListener('click', () => open(other))", true,
       Qt::LeftButton, true},
      {"mousedown opens another window",
       "a.addEventListener('mousedown', () => window.open(other))", true, Qt::LeftButton, true},
      {"the link once more after the click",
       "a.addEventListener('click', () => setTimeout(() => window.open(a.href), 50))", true,
       Qt::LeftButton, true},
      {"the link only after the click's window",
       "a.addEventListener('click', (e) => { e.preventDefault();"
       " setTimeout(() => window.open(a.href), late); })",
       true, Qt::LeftButton, false},
      {"a click beside the link opening a window",
       "document.addEventListener('click', () => window.open(other), {once: true})", false,
       Qt::LeftButton, false},
  };
  for (const auto &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    opened.clear();
    addLink(link, QStringLiteral("const other = %1; const late = %2; %3")
                      .arg(HtmlEscaping::scriptString(server.site() + QStringLiteral("other")))
                      .arg(late.count())
                      .arg(QLatin1String(testCase.script)));
    if (testCase.onTheLink)
      readerClick(QLatin1String(testLinkSelector), link, testCase.button);
    else
      readerClick(QStringLiteral("#m-5 p"), QString(), testCase.button);
    // Scripts that wait past the window are waited for.
    const bool waits = QLatin1String(testCase.script).contains(u"late");
    QTest::qWait(waits ? int(late.count()) + 100 : 300);
    EXPECT_EQ(opened, testCase.opensTheLink ? QList<QUrl>{QUrl(link)} : QList<QUrl>{});
  }
  EXPECT_EQ(server.connections, 0);
  EXPECT_EQ(messageIDs(), "1,2,3,4,5");
}

// The right-click menu offers what a reader of a conversation needs, each where it applies, and
// nothing that navigates, reloads or saves the page or shows its source. Whatever is chosen, and
// whatever the page's own navigation actions are asked to do, the page stays the transcript with
// every message, although its file holds only those of its load.
TEST_F(WebMessageTranscriptViewTest, ContextMenuCopiesAndSelectsAndNeverLeavesThePage) {
  input.page.chat.messages = minimalTranscriptMessages(2);
  open();
  const QUrl pageUrl = view->page().url();
  input.page.chat.messages = minimalTranscriptMessages(5);
  apply();
  ASSERT_TRUE(settle());
  markDocument();
  const QString link = QStringLiteral("https://example.org/menu");
  addLink(link);
  QClipboard *clipboard = QGuiApplication::clipboard();
  const QString lastText = input.page.chat.messages.last().text;

  struct MenuCase {
    const char *name;
    QString selector;
    QString link;   // under the pointer as the menu opens
    QString select; // the element whose text is selected first, if any
    QStringList offered;
    QString chosen; // the entry triggered
    std::function<bool()> done;
  };
  const QList<MenuCase> cases = {
      {"on a link",
       QLatin1String(testLinkSelector),
       link,
       {},
       {"Copy Link", "Select All"},
       "Copy Link",
       [&] { return clipboard->text() == link; }},
      {"on selected text",
       "#m-5 p",
       {},
       "#m-5 p",
       {"Copy", "Select All"},
       "Copy",
       [&] { return clipboard->text().contains(lastText); }},
      {"on plain text", "#m-4 p", {}, {}, {"Select All"}, "Select All", [&] {
         const QString selected = run("String(getSelection())").toString();
         return selected.contains(u"Message 1:") && selected.contains(u"Message 5:");
       }}};
  for (const MenuCase &menuCase : cases) {
    SCOPED_TRACE(menuCase.name);
    clipboard->clear();
    // The reader's triple click selects the element's paragraph; else nothing stays selected.
    run(QStringLiteral("getSelection().removeAllRanges()"));
    if (!menuCase.select.isEmpty())
      readerSelects(menuCase.select, lastText);
    EXPECT_EQ(chooseFromMenu(menuCase.selector, menuCase.link, menuCase.chosen), menuCase.offered);
    EXPECT_TRUE(waitUntil(menuCase.done, 5000));
    QTest::qWait(200);
    expectTheTranscript(pageUrl);
    EXPECT_TRUE(documentMarked());
  }

  for (const QWebEnginePage::WebAction action :
       {QWebEnginePage::Reload, QWebEnginePage::ReloadAndBypassCache, QWebEnginePage::Back,
        QWebEnginePage::Forward})
    view->page().triggerAction(action);
  QTest::qWait(500);
  expectTheTranscript(pageUrl);
  EXPECT_TRUE(documentMarked());
  EXPECT_TRUE(opened.isEmpty());
}

// Copy Link puts on the clipboard the link as it is written, the same text as the clipboard's URL
// list: never a decoded form that pastes as other text than the link (a command line's space and
// ";", a right-to-left override, a host in look-alike letters), on the built-in page as in an
// installed style's.
TEST_F(WebMessageTranscriptViewTest, CopyLinkCopiesTheLinkAsItIsEncoded) {
  QTemporaryDir folder;
  const std::optional<AdiumMessageStyle> style =
      AdiumMessageStyleBundle::read(messagestylefixture::writeBundle(
          folder.filePath(QStringLiteral("Links.quorvexview")),
          {messagestylefixture::identified(QStringLiteral("org.example.links"),
                                           QStringLiteral("Links"))}));
  ASSERT_TRUE(style);
  pageWriter = messagestylefixture::installedStyleWriter(*style);
  const QStringList links = {QStringLiteral("https://example.org/in-message%20;%20ls"),
                             QStringLiteral("https://example.org/%E2%80%AEfdp.exe"),
                             QStringLiteral("https://xn--pypal-4ve.com/login"),
                             QStringLiteral("https://example.org/a%2Fb?q=%26x%3D1#%C3%A9")};
  QClipboard *clipboard = QGuiApplication::clipboard();
  for (const QString &selection : {QString(), messagestylefixture::selection(*style)}) {
    SCOPED_TRACE(selection.isEmpty() ? "built-in page" : "installed style");
    input.page.storedSelection = selection;
    open();
    ASSERT_EQ(run(QStringLiteral("!!document.getElementById('m-5')")).toBool(), true);
    for (const QString &link : links) {
      SCOPED_TRACE(link.toStdString());
      clipboard->clear();
      addLink(link);
      EXPECT_EQ(chooseFromMenu(QLatin1String(testLinkSelector), link, QStringLiteral("Copy Link")),
                (QStringList{"Copy Link", "Select All"}));
      ASSERT_TRUE(waitUntil([&] { return !clipboard->text().isEmpty(); }, 5000));
      EXPECT_EQ(clipboard->text(), link);
      const QMimeData *data = clipboard->mimeData();
      ASSERT_TRUE(data && data->hasUrls());
      EXPECT_EQ(QString::fromLatin1(data->urls().value(0).toEncoded()), link);
    }
  }
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WebMessageTranscriptViewTest, PagesComeFromAPrivateFileThatGoesWithTheView) {
  // Far above what a page accepts as a string.
  headExtra = QStringLiteral("<!--%1-->").arg(QString(3 * 1024 * 1024, u'x'));
  open();
  EXPECT_EQ(messageIDs(), "1,2,3,4,5");
  const QString path = view->pageFilePath().value_or(QString());
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith(u".quorvex-transcript-"));
  EXPECT_EQ(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser);
  view.reset();
  EXPECT_FALSE(QFile::exists(path));

  // An installed style's page sits in its folder and reaches its files from there.
  QTemporaryDir style;
  QFile sheet(style.filePath(QStringLiteral("main.css")));
  ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
  sheet.write("body { border-top: 7px solid red; }");
  sheet.close();
  resourcesFolder = style.path();
  headExtra = QStringLiteral("<link rel='stylesheet' href='main.css'>");
  open();
  const QString stylePath = view->pageFilePath().value_or(QString());
  EXPECT_EQ(QFileInfo(stylePath).absolutePath(), QDir(style.path()).absolutePath());
  EXPECT_EQ(run(QStringLiteral("getComputedStyle(document.body).borderTopWidth")).toString(),
            "7px");
  view.reset();
  EXPECT_FALSE(QFile::exists(stylePath));

  // A style folder that cannot be written: the page still shows, from the view's own folder,
  // and still resolves the style's files against the style's folder.
  const QString unwritable = style.filePath(QStringLiteral("main.css/Resources"));
  resourcesFolder = unwritable;
  open();
  EXPECT_EQ(messageIDs(), "1,2,3,4,5");
  EXPECT_NE(QFileInfo(view->pageFilePath().value_or(QString())).absolutePath(), unwritable);
  EXPECT_EQ(run(QStringLiteral("document.baseURI")).toString(),
            LocalMediaUrls::folderUrl(unwritable).toString());
}

TEST_F(WebMessageTranscriptViewTest, EmptyChatShowsAnEmptyContainerAndIgnoresLoadOlder) {
  input.page.chat.messages.clear();
  open();
  EXPECT_EQ(run(QStringLiteral("document.getElementById('transcript').children.length")).toInt(),
            0);
  post(QStringLiteral("{action: 'loadOlder'}"));
  post(QStringLiteral("{action: 'reply', id: ''}"));
  QTest::qWait(200);
  EXPECT_TRUE(calls.isEmpty());

  input.page.chat.messages = minimalTranscriptMessages(2);
  apply();
  ASSERT_TRUE(settle());
  post(QStringLiteral("{action: 'loadOlder'}"));
  ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
  EXPECT_EQ(calls, QStringList{"loadOlder:1"});
}

TEST_F(WebMessageTranscriptViewTest, PicturesReachThePageInNewPagesAndInUpdates) {
  QTemporaryDir folder;
  const auto picture = [&](const QString &name) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = folder.filePath(name);
    image.save(path);
    return path;
  };
  input.page.chat.messages[0].mediaPath = picture(QStringLiteral("first.png"));
  open();
  const auto width = [this](const char *id) {
    return run(QStringLiteral("document.querySelector('#m-%1 img')?.naturalWidth ?? -1")
                   .arg(QLatin1String(id)))
        .toInt();
  };
  EXPECT_TRUE(waitUntil([&] { return width("1") == 4; }, 5000));

  // A picture that arrives with an update is served as well; one never given is not.
  input.page.chat.messages << minimalTranscriptMessages(1, 6);
  input.page.chat.messages.last().mediaPath = picture(QStringLiteral("second.png"));
  apply();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(waitUntil([&] { return width("6") == 4; }, 5000));
  const QString elsewhere = LocalMediaUrls::url(picture(QStringLiteral("x.png"))).toString();
  run(QStringLiteral("(() => { const i = new Image(); i.id = 'quorvex-test-x'; i.src = %1;"
                     " document.body.append(i); })()")
          .arg(HtmlEscaping::scriptString(elsewhere)));
  QTest::qWait(300);
  EXPECT_EQ(run(QStringLiteral("document.getElementById('quorvex-test-x').naturalWidth")).toInt(),
            0);
}

TEST_F(WebMessageTranscriptViewTest, FailedUpdateIsSentAgainWithTheNextChange) {
  // A page without a message container: every DOM update fails. The updates are counted in the
  // world they run in.
  headExtra = QStringLiteral("<script>document.addEventListener('DOMContentLoaded', () =>"
                             " document.getElementById('transcript').id = 'elsewhere');</script>");
  open();
  run(QStringLiteral(
          "window.quorvexTestSends = 0; const parse = DOMParser.prototype.parseFromString;"
          " DOMParser.prototype.parseFromString = function (...args) {"
          " ++window.quorvexTestSends; return parse.apply(this, args); };"),
      QWebEngineScript::ApplicationWorld);
  const auto sends = [this] {
    return run(QStringLiteral("window.quorvexTestSends"), QWebEngineScript::ApplicationWorld)
        .toInt();
  };
  input.page.chat.messages << minimalTranscriptMessages(1, 6);
  apply();
  ASSERT_TRUE(waitUntil([&] { return sends() == 1; }));
  QTest::qWait(100);
  EXPECT_FALSE(view->isSettled());
  // The same content again is not skipped: the page does not show it yet.
  apply();
  EXPECT_TRUE(waitUntil([&] { return sends() == 2; }));
}

// A wrapped script reports whether it ran through or threw, and what it threw; a script that
// does not parse gives no answer, which fails too.
TEST(TranscriptScriptCallTest, WrappedScriptsReportWhetherTheyRanOrTheirError) {
  WebMessageTranscriptView view(
      [](const TranscriptPageRequest &request) { return minimalTranscriptPage(request); }, {}, {});
  const struct {
    const char *script;
    bool ok;
    const char *error;
  } cases[] = {
      {"1 + 1", true, ""},
      {"var quorvexA = 'x'; quorvexA + 'y' // the end", true, ""},
      {"(() => { throw new Error('Missing transcript container'); })()", false,
       "Missing transcript container"},
      {"throw 'plain'", false, "plain"},
      {"}", false, "The script gave no answer"},
  };
  for (const auto &testCase : cases) {
    SCOPED_TRACE(testCase.script);
    std::optional<QVariant> answer;
    view.page().runJavaScript(TranscriptScriptCall::wrapStatements(QLatin1String(testCase.script)),
                              [&](const QVariant &value) { answer = value; });
    QElapsedTimer elapsed;
    elapsed.start();
    while (!answer && elapsed.elapsed() < 10000)
      QTest::qWait(10);
    const auto result = TranscriptScriptCall::parse(answer.value_or(QVariant()));
    EXPECT_EQ(result.ok, testCase.ok);
    EXPECT_EQ(result.error, QLatin1String(testCase.error));
  }
  EXPECT_FALSE(TranscriptScriptCall::parse(QVariant()).ok);
}

TEST_F(WebMessageTranscriptViewTest, DroppedFilesArriveInOrderAndOtherDragsAreLeftToThePage) {
  open();
  auto *data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl("https://example.org/x"),
                 QUrl::fromLocalFile("/tmp/b c.pdf"), QUrl::fromLocalFile("/tmp/c.txt")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                        Qt::NoModifier);
  QCoreApplication::sendEvent(&view->webView(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                  Qt::NoModifier);
  QCoreApplication::sendEvent(&view->webView(), &drop);
  EXPECT_EQ(calls, (QStringList{"drop:/tmp/a.png", "drop:/tmp/b c.pdf", "drop:/tmp/c.txt"}));
  delete data;

  calls.clear();
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  QDropEvent textDrop(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view->webView(), &textDrop);
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_TRUE(DroppedFiles::localFileUrls(&text).isEmpty());
}

} // namespace

// The built-in page in the view: a chat shows, a new message arrives as an update of the open
// page, a reply button reaches the pane with its message, and another appearance is a new page
// although the message container reads the same in both.
TEST_F(WebMessageTranscriptViewTest, TheBuiltInPageShowsAndUpdatesInTheView) {
  view = std::make_unique<WebMessageTranscriptView>(BuiltInTranscriptPageWriter::writer(), input,
                                                    callbacks);
  view->resize(500, 400);
  view->show();
  ASSERT_TRUE(settle());
  EXPECT_EQ(messageIDs(), QStringLiteral("1,2,3,4,5"));
  markDocument();

  input.page.chat.messages = minimalTranscriptMessages(6);
  apply();
  ASSERT_TRUE(settle());
  EXPECT_EQ(messageIDs(), QStringLiteral("1,2,3,4,5,6"));
  EXPECT_TRUE(documentMarked()) << "a new message is an update, not a new page";

  run(QStringLiteral("document.querySelector('#m-6 .actions button').click()"));
  EXPECT_TRUE(waitUntil([this] { return !calls.isEmpty(); }, 5000));
  ASSERT_FALSE(calls.isEmpty());
  EXPECT_TRUE(calls.first().endsWith(QStringLiteral(":6"))) << calls.first().toStdString();

  markDocument();
  input.page.dark = !input.page.dark;
  apply();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(documentMarked()) << "the appearance is in the page's frame";
  EXPECT_EQ(messageIDs(), QStringLiteral("1,2,3,4,5,6"));
}

// An installed style's page (whose base is the style's folder) whose scripts give the document a
// fragment of their own, each row another way: the reader's click on a reaction and on a
// document link, and the app's "load older", still reach the pane.
TEST_F(WebMessageTranscriptViewTest, ThePagesOwnFragmentLeavesTheBridgeWorking) {
  QTemporaryDir folder;
  useInstalledStyle(folder, QStringLiteral("Fragments"));
  input.page.chat.messages = minimalTranscriptMessages(3);
  input.page.chat.messages[2].reactions = {{QStringLiteral("👍"), 2, false}};
  input.page.chat.messages[2].documentName = QStringLiteral("notes.txt");
  input.page.chat.messages[2].documentPath = folder.filePath(QStringLiteral("notes.txt"));

  const struct {
    const char *name;
    const char *script;
  } rows[] = {
      {"location.hash", "location.hash = 'x'"},
      {"replaceState", "history.replaceState(null, '', '#x')"},
      {"pushState", "history.pushState({}, '', '#y')"},
      {"location.href", "location.href = '#z'"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    open();
    // Resolved against the style's folder, a history entry's "#x" names the folder: the address
    // changes more than its fragment, and the document stays the same.
    run(QLatin1String(row.script));
    ASSERT_TRUE(waitUntil([&] { return view->page().url().hasFragment(); }, 5000));
    calls.clear();

    readerClick(QStringLiteral("button[data-reaction]"), QString());
    EXPECT_TRUE(waitUntil([&] { return calls.contains(u"react:👍:3"); }, 5000));
    const QString documentLink =
        run(QStringLiteral("document.querySelector('[data-quorvex-document]').href")).toString();
    readerClick(QStringLiteral("[data-quorvex-document]"), documentLink);
    EXPECT_TRUE(waitUntil([&] { return calls.contains(u"saveDocument:3"); }, 5000));
    run(QStringLiteral("window.webkit.messageHandlers.pulse.postMessage({action: 'loadOlder'})"),
        QWebEngineScript::ApplicationWorld);
    EXPECT_TRUE(waitUntil([&] { return calls.contains(u"loadOlder:1"); }, 5000));
    EXPECT_EQ(calls, (QStringList{"react:👍:3", "saveDocument:3", "loadOlder:1"}));
    EXPECT_EQ(view->recoveryAttempts(), 0);
  }
}

// A link to an anchor of the page ("#m-1") in a style whose template makes the style's folder
// the page's base, against which the link names the folder: it scrolls there when the reader
// clicks it, as in a browser, and the page stays the transcript.
TEST_F(WebMessageTranscriptViewTest, AnAnchorLinkScrollsToItsAnchor) {
  QTemporaryDir folder;
  useInstalledStyle(folder, QStringLiteral("Anchors"),
                    "<html><head><base href=\"%@\"><style>%@ @import url('%@');</style></head>"
                    "<body>%@<div id=\"Chat\"></div>%@</body></html>");
  input.page.chat.messages = minimalTranscriptMessages(40);
  open();
  const QUrl pageUrl = view->page().url();
  ASSERT_NE(QUrl(run(QStringLiteral("document.baseURI")).toString()), pageUrl);
  const auto top = [this](const char *id) {
    return run(QStringLiteral("Math.round(document.getElementById('%1')"
                              ".getBoundingClientRect().top)")
                   .arg(QLatin1String(id)))
        .toInt();
  };
  // The page follows its end at first: the first message is far above.
  ASSERT_TRUE(waitUntil([&] { return top("m-1") < -300; }, 5000));
  for (const char *anchor : {"m-1", "m-20"}) {
    SCOPED_TRACE(anchor);
    const QString link =
        run(QStringLiteral("new URL('#%1', document.baseURI).href").arg(QLatin1String(anchor)))
            .toString();
    addLink(QStringLiteral("#") + QLatin1String(anchor));
    readerClick(QLatin1String(testLinkSelector), link);
    // At the top of the view, or as near as the page's own margin lets it come.
    EXPECT_TRUE(waitUntil([&] { return top(anchor) >= -2 && top(anchor) < 40; }, 5000))
        << top(anchor);
  }
  EXPECT_EQ(view->page().url().adjusted(QUrl::RemoveFragment), pageUrl);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(view->recoveryAttempts(), 0);
}

// Notes, in the page's own world, each sticker frame whose document has loaded: its load event,
// caught on its way down to the frame (an element's load passes the document, not the window).
constexpr auto stickerFrameLoadNote =
    "window.quorvexTestLoadedFrames = new WeakSet(); document.addEventListener('load', (event) => {"
    " if (event.target instanceof HTMLIFrameElement) quorvexTestLoadedFrames.add(event.target);"
    " }, true);";
QWebEngineScript stickerFrameLoadNoteScript() {
  QWebEngineScript note;
  note.setName(QStringLiteral("quorvex-test-frame-loads"));
  note.setSourceCode(QLatin1String(stickerFrameLoadNote));
  note.setInjectionPoint(QWebEngineScript::DocumentCreation);
  note.setWorldId(QWebEngineScript::MainWorld);
  return note;
}
// How many sticker frames the page holds, once each of them has loaded; -1 before.
constexpr auto stickerFramesLoaded =
    "(() => { const frames = [...document.querySelectorAll('iframe.animated-sticker')];"
    " return frames.every((f) => quorvexTestLoadedFrames.has(f)) ? frames.length : -1; })()";
// For a failure's message: how many sticker frames have loaded, of how many.
constexpr auto stickerFramesSeen =
    "(() => { const frames = [...document.querySelectorAll('iframe.animated-sticker')];"
    " return frames.filter((f) => quorvexTestLoadedFrames.has(f)).length + ' of '"
    " + frames.length + ' sticker frames loaded'; })()";
// A chat of fifteen stickers loads in a few seconds, and in minutes on a machine five times
// oversubscribed, where the page's main thread waits for a processor far longer than it runs:
// what the sticker chats are waited for is bounded by the page's own work (a page stuck runs
// that long without showing), and by the clock only to end a page that runs nothing at all.
constexpr int stickerChatSettleMs = 600000;
constexpr qint64 stickerChatWorkMs = 30000;

// The app's own animated stickers are frames that carry their player whole in their address:
// a chat of them, taking a message as soon as it shows the one before, is never ended for what
// the frames send, all the while every frame loads.
TEST_F(WebMessageTranscriptViewTest, AChatOfAnimatedStickersTakingMessagesIsNeverEnded) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("sticker.tgs"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(stickerfixture::gzip(stickerfixture::lottie));
  file.close();
  input.page.chat.messages = minimalTranscriptMessages(15);
  for (Message &message : input.page.chat.messages) {
    message.mediaKind = MessageMediaKind::sticker;
    message.stickerFormat = StickerFormat::animated;
    message.mediaPath = path;
  }
  pageWriter = BuiltInTranscriptPageWriter::writer();
  pageScripts << stickerFrameLoadNoteScript();
  open(stickerChatSettleMs);
  QList<RenderProcessWatch::Reason> ends;
  QObject::connect(&view->processWatch(), &RenderProcessWatch::ended,
                   [&](RenderProcessWatch::Reason reason, qint64) { ends << reason; });
  ASSERT_EQ(
      run(QStringLiteral("document.querySelectorAll('iframe.animated-sticker').length")).toInt(),
      15);
  // Each message goes out once the page shows the one before: the span checked is the work the
  // page did (twenty updates answered and thirty-five frames loaded), however fast the machine.
  for (int next = 16; next < 36; ++next) {
    Message sticker = input.page.chat.messages.first();
    sticker.id = QString::number(next);
    input.page.chat.messages << sticker;
    apply();
    ASSERT_TRUE(settleByWork(stickerChatWorkMs, stickerChatSettleMs)) << pageState();
  }
  EXPECT_TRUE(waitForWork([&] { return run(QLatin1String(stickerFramesLoaded)).toInt() == 35; },
                          stickerChatWorkMs, stickerChatSettleMs))
      << run(QLatin1String(stickerFramesSeen)).toString().toStdString() << "; " << pageState();
  EXPECT_TRUE(ends.isEmpty()) << "ended " << ends.size() << " times, first for reason "
                              << (ends.isEmpty() ? -1 : int(ends.first()));
  EXPECT_EQ(view->recoveryAttempts(), 0);
}

// Chats of the app's own stickers, each a frame whose address carries the sticker (and an
// animated one's player) whole: the frames are the app's doing, never charged to the page. Each
// row's chat loads, then takes stickerChatMessages messages, or is switched with another chat of
// the same stickers stickerChatSwitches times, each as soon as the view shows the one before:
// the span checked is work done, however fast the machine; every frame then loads, and the
// page is never ended.
constexpr int stickerChatMessages = 8;
constexpr int stickerChatSwitches = 16;
struct StickerChatRow {
  const char *name;
  StickerFormat format;
  int stickers;
  // A video sticker's file size (Telegram takes up to 256 KB); none for an animated one.
  qsizetype videoBytes;
  bool installedStyle;
  bool switched;
  // Pages of as many older stickers loaded above, each as soon as the one before shows.
  int olderPages;
};

void PrintTo(const StickerChatRow &row, std::ostream *out) {
  *out << row.name;
}

const StickerChatRow kStickerChatRows[] = {
    {"OneVideoStickerOf256KB", StickerFormat::video, 1, 256 * 1024, false, false, 0},
    {"OneVideoStickerOf256KBInAnInstalledStyle", StickerFormat::video, 1, 256 * 1024, true, false,
     0},
    {"FifteenVideoStickersOf204KB", StickerFormat::video, 15, 204 * 1024, false, false, 0},
    {"FifteenAnimatedStickers", StickerFormat::animated, 15, 0, false, false, 0},
    {"FourOlderPagesOfAnimatedStickers", StickerFormat::animated, 15, 0, false, false, 4},
    {"StickerChatsSwitched", StickerFormat::video, 15, 204 * 1024, false, true, 0},
    {"StickerChatsSwitchedInAnInstalledStyle", StickerFormat::video, 15, 204 * 1024, true, true, 0},
};

class StickerChats : public WebMessageTranscriptViewTest,
                     public ::testing::WithParamInterface<StickerChatRow> {};

TEST_P(StickerChats, LoadTakeMessagesAndSwitchWithoutAnEnd) {
  const StickerChatRow &row = GetParam();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("sticker"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  if (row.format == StickerFormat::animated) {
    file.write(stickerfixture::gzip(stickerfixture::lottie));
  } else {
    // A WebM's signature, then noise: the frame's address is as long as a real sticker's.
    QByteArray video("\x1a\x45\xdf\xa3", 4);
    quint32 state = 7;
    while (video.size() < row.videoBytes) {
      state = state * 1664525u + 1013904223u;
      video.append(char(state >> 24));
    }
    file.write(video);
  }
  file.close();
  if (row.installedStyle)
    useInstalledStyle(folder, QStringLiteral("Stickers"));
  else
    pageWriter = BuiltInTranscriptPageWriter::writer();
  // Older pages take the ids below the first page's.
  const int firstID = row.olderPages * row.stickers + 1;
  const auto stickers = [&](int count, int from) {
    QList<Message> messages = minimalTranscriptMessages(count, from);
    for (Message &message : messages) {
      message.mediaKind = MessageMediaKind::sticker;
      message.stickerFormat = row.format;
      message.mediaPath = path;
    }
    return messages;
  };
  input.page.chat.messages = stickers(row.stickers, firstID);
  pageScripts << stickerFrameLoadNoteScript();
  open(stickerChatSettleMs);
  const QWebEnginePage *firstPage = &view->page();
  // The ends of every page's watch (a page left may be set aside for a new one).
  QList<RenderProcessWatch::Reason> ends;
  const RenderProcessWatch *watched = nullptr;
  const auto watchEnds = [&] {
    if (watched == &view->processWatch())
      return;
    watched = &view->processWatch();
    QObject::connect(watched, &RenderProcessWatch::ended,
                     [&ends](RenderProcessWatch::Reason reason, qint64) { ends << reason; });
  };
  watchEnds();
  ASSERT_EQ(
      run(QStringLiteral("document.querySelectorAll('iframe.animated-sticker').length")).toInt(),
      row.stickers);
  if (row.switched) {
    const QString first = input.page.chat.id;
    // The most the page's process held of its own once a switch had shown (what the page lets
    // pile up between its collections shows here).
    qint64 mostHeld = 0;
    for (int round = 0; round < stickerChatSwitches; ++round) {
      input.page.chat.id = round % 2 ? first : QStringLiteral("tg:8");
      apply();
      watchEnds();
      ASSERT_TRUE(settleByWork(stickerChatWorkMs, stickerChatSettleMs))
          << "switch " << round << ": " << pageState();
      mostHeld = std::max(
          mostHeld, RenderProcessUse::privateBytesOf(view->page().renderProcessPid()).value_or(0));
    }
    std::printf("%s: the page's process held at most %lld MB of its own after a switch (budget "
                "%lld MB)\n",
                row.name, mostHeld >> 20, RenderProcessWatch::memoryBudgetBytes >> 20);
  } else if (row.olderPages) {
    for (int page = 1; page <= row.olderPages; ++page) {
      input.page.chat.messages =
          stickers(row.stickers, firstID - page * row.stickers) + input.page.chat.messages;
      apply();
      ASSERT_TRUE(settleByWork(stickerChatWorkMs, stickerChatSettleMs))
          << "older page " << page << ": " << pageState();
    }
  } else {
    for (int next = firstID + row.stickers; next < firstID + row.stickers + stickerChatMessages;
         ++next) {
      Message sticker = input.page.chat.messages.first();
      sticker.id = QString::number(next);
      input.page.chat.messages << sticker;
      apply();
      ASSERT_TRUE(settleByWork(stickerChatWorkMs, stickerChatSettleMs))
          << "message " << next << ": " << pageState();
    }
  }
  // Every frame of the chat shown loads (in the page the test's note reached: a page made anew
  // for a slow one left is the view's own doing, and is checked by what it shows).
  const int frames = row.switched     ? row.stickers
                     : row.olderPages ? row.stickers * (row.olderPages + 1)
                                      : row.stickers + stickerChatMessages;
  if (&view->page() == firstPage) {
    EXPECT_TRUE(
        waitForWork([&] { return run(QLatin1String(stickerFramesLoaded)).toInt() == frames; },
                    stickerChatWorkMs, stickerChatSettleMs))
        << run(QLatin1String(stickerFramesSeen)).toString().toStdString() << "; " << pageState();
  }
  EXPECT_TRUE(ends.isEmpty()) << "ended " << ends.size() << " times, first for reason "
                              << (ends.isEmpty() ? -1 : int(ends.first()));
  EXPECT_EQ(view->recoveryAttempts(), 0);
  EXPECT_EQ(
      run(QStringLiteral("document.querySelectorAll('iframe.animated-sticker').length")).toInt(),
      frames);
}

INSTANTIATE_TEST_SUITE_P(Rows, StickerChats, ::testing::ValuesIn(kStickerChatRows),
                         [](const auto &each) { return std::string(each.param.name); });

// Chats of photos as a Telegram user's are: 1280x960 JPEGs of about 450 KB each, shown in the
// built-in look or an installed style, each row taking photoChatMessages new photos, each as
// soon as the view shows the one before (the span checked is work done, however fast the
// machine). The page is never ended or reloaded, and every photo is shown.
constexpr int photoChatMessages = 20;
constexpr int photoChatWorkMs = 30000;
constexpr int photoChatSettleMs = 600000;

struct PhotoChatRow {
  const char *name;
  int photos;
  bool installedStyle;
};

void PrintTo(const PhotoChatRow &row, std::ostream *out) {
  *out << row.name;
}

const PhotoChatRow kPhotoChatRows[] = {
    {"FifteenPhotos", 15, false},
    {"ThirtyPhotos", 30, false},
    {"FiftyPhotos", 50, false},
    {"TwoHundredPhotos", 200, false},
    {"FifteenPhotosInAnInstalledStyle", 15, true},
    {"ThirtyPhotosInAnInstalledStyle", 30, true},
    {"FiftyPhotosInAnInstalledStyle", 50, true},
    {"TwoHundredPhotosInAnInstalledStyle", 200, true},
};

class PhotoChats : public WebMessageTranscriptViewTest,
                   public ::testing::WithParamInterface<PhotoChatRow> {};

TEST_P(PhotoChats, TakeMessagesWithoutAnEnd) {
  const PhotoChatRow &row = GetParam();
  QTemporaryDir folder;
  const QByteArray jpeg = cameraPhotoJpeg();
  ASSERT_GT(jpeg.size(), 350 * 1024);
  ASSERT_LE(jpeg.size(), cameraPhotoMostBytes);
  // A file of its own for every photo, as each is in a real chat.
  const auto photo = [&](int id) {
    const QString path = folder.filePath(QStringLiteral("photo-%1.jpg").arg(id));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    Message message = minimalTranscriptMessages(1, id).first();
    // Turn about, as a chat goes.
    message.isOutgoing = id % 2 == 0;
    message.sender.name = message.isOutgoing ? QStringLiteral("Me") : QStringLiteral("Ada");
    message.mediaKind = MessageMediaKind::photo;
    message.mediaPath = path;
    return message;
  };
  if (row.installedStyle)
    useInstalledStyle(folder, QStringLiteral("Photos"));
  else
    pageWriter = BuiltInTranscriptPageWriter::writer();
  input.page.chat.messages.clear();
  for (int id = 1; id <= row.photos; ++id)
    input.page.chat.messages << photo(id);
  open(photoChatSettleMs);
  QList<RenderProcessWatch::Reason> ends;
  QObject::connect(&view->processWatch(), &RenderProcessWatch::ended,
                   [&](RenderProcessWatch::Reason reason, qint64) { ends << reason; });
  for (int id = row.photos + 1; id <= row.photos + photoChatMessages; ++id) {
    input.page.chat.messages << photo(id);
    apply();
    ASSERT_TRUE(settleByWork(photoChatWorkMs, photoChatSettleMs))
        << "message " << id << ": " << pageState();
  }
  const int shown = row.photos + photoChatMessages;
  EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('[id^=\"m-\"] img').length")).toInt(),
            shown);
  // The newest photo is drawn, read through its address.
  EXPECT_TRUE(waitForWork(
      [&] {
        return run(QStringLiteral("document.getElementById('m-%1')?.querySelector('img')"
                                  "?.naturalWidth")
                       .arg(shown))
                   .toInt() == cameraPhotoWidth;
      },
      photoChatWorkMs, photoChatSettleMs))
      << pageState();
  EXPECT_TRUE(ends.isEmpty()) << "ended " << ends.size() << " times, first for reason "
                              << (ends.isEmpty() ? -1 : int(ends.first()));
  EXPECT_EQ(view->recoveryAttempts(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, PhotoChats, ::testing::ValuesIn(kPhotoChatRows),
                         [](const auto &each) { return std::string(each.param.name); });

// The reader's Ctrl+C, pressed as a real key on the X display, copies the selection whatever the
// keyboard's layout: one of Latin letters, and ones whose C key types a Cyrillic or Greek letter.
struct ReaderCopyLayout {
  const char *layout;
  // The key at the place of C in the layout, as xdotool names it, and what it types.
  const char *cKey;
  QString typed;
};

// Runs xdotool or setxkbmap on the test's display; whether it went.
bool readerCopyRun(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

TEST_F(WebMessageTranscriptViewTest, ReaderCopyKeysWorkInEveryLayout) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "real keys need the X display";
  const ReaderCopyLayout layouts[] = {
      {"us", "c", QStringLiteral("c")},
      {"ru", "Cyrillic_es", QStringLiteral("\u0441")},
      {"gr", "Greek_psi", QStringLiteral("\u03c8")},
  };
  open();
  // Where the layout is seen to have reached the app: the key types its own letter there.
  QLineEdit probe;
  probe.show();
  const auto cleanup = qScopeGuard([] { readerCopyRun("setxkbmap", {"us"}); });
  for (const ReaderCopyLayout &each : layouts) {
    SCOPED_TRACE(each.layout);
    ASSERT_TRUE(readerCopyRun("setxkbmap", {QLatin1String(each.layout)}));
    probe.clear();
    probe.activateWindow();
    probe.setFocus();
    ASSERT_TRUE(waitUntil([&] { return probe.hasFocus(); }, 5000));
    ASSERT_TRUE(waitUntil(
        [&] {
          probe.clear();
          readerCopyRun("xdotool", {"key", QLatin1String(each.cKey)});
          return waitUntil([&] { return !probe.text().isEmpty(); }, 1000) &&
                 probe.text() == each.typed;
        },
        10000))
        << probe.text().toStdString();

    run(QStringLiteral("getSelection().removeAllRanges()"));
    readerSelects(QStringLiteral("#m-2"), QStringLiteral("Message 2:"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view->activateWindow();
    view->webView().setFocus();
    ASSERT_TRUE(waitUntil(
        [&] {
          return QApplication::focusWidget() &&
                 view->webView().isAncestorOf(QApplication::focusWidget());
        },
        5000));
    ASSERT_TRUE(readerCopyRun(
        "xdotool", {"key", "--clearmodifiers", QStringLiteral("ctrl+%1").arg(each.cKey)}));
    EXPECT_TRUE(waitUntil(
        [&] { return QGuiApplication::clipboard()->text().contains(QLatin1String("Message 2:")); },
        10000))
        << QGuiApplication::clipboard()->text().toStdString();
  }
}

// A copy holds the text the reader sees: a picture among the messages (an avatar a style shows
// beside each) leaves no character of its own in it, which pasted elsewhere would be a box.
TEST_F(WebMessageTranscriptViewTest, ACopyLeavesNoCharacterForAPicture) {
  open();
  run(QStringLiteral(
      "const picture = document.createElement('img');"
      " picture.src = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==';"
      " picture.width = 16; picture.height = 16; picture.alt = '';"
      " document.getElementById('m-2').prepend(picture);"));
  readerSelects(QStringLiteral("#m-2"), QStringLiteral("Message 2:"));
  QClipboard *clipboard = QGuiApplication::clipboard();
  // What the engine itself copies, for the record: the fault shows where it stands a character.
  view->page().triggerAction(QWebEnginePage::Copy);
  ASSERT_TRUE(waitUntil([&] { return clipboard->text().contains(QLatin1String("Message 2:")); }));
  std::printf("the engine's own copy %s U+FFFC\n",
              clipboard->text().contains(QChar::ObjectReplacementCharacter) ? "holds"
                                                                            : "does not hold");
  clipboard->setText(QStringLiteral("before"));
  QWidget *keys = view->webView().focusProxy();
  ASSERT_TRUE(keys);
  keys->setFocus();
  QTest::keyClick(keys, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return clipboard->text().contains(QLatin1String("Message 2:")); }))
      << clipboard->text().toStdString();
  EXPECT_FALSE(clipboard->text().contains(QChar::ObjectReplacementCharacter));
}
