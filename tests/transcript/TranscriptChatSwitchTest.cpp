// Another chat in the open transcript: when its built-in page's frame reads as the open page's,
// the view puts its message container in place of the old one instead of loading a page, and
// what the reader then has is what a fresh load of that chat gives; a frame that differs, and an
// installed style's page, still loads.
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "support/TestSupport.h"
#include "support/transcript/MinimalTranscriptPage.h"
#include "support/transcript/RecordingCallbacks.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// A first page may take a while where many tests start web engines at once.
constexpr int chatSwitchSettleMs = 20000;
// The page counts as at rest once two readings this far apart agree.
constexpr int chatSwitchRestMs = 100;
constexpr int chatSwitchRestTries = 40;

// All of the page the reader can tell apart: the document, how far the container and everything
// around it is scrolled, the selection and the focus.
constexpr auto chatSwitchPageState = R"JS((() => {
  const container = document.getElementById('transcript') || document.getElementById('Chat');
  const scrolled = [];
  for (let node = container; node; node = node.parentElement) {
    scrolled.push(node.scrollTop, node.scrollLeft);
  }
  // The document's end mark carries a value of its load, which no two loads share.
  const dom = document.documentElement.outerHTML.replace(/ data-end="\w+"/, '');
  return JSON.stringify({dom, scrolled,
                         selection: String(getSelection()),
                         focus: document.activeElement?.tagName ?? ''});
})())JS";

// What the reader may have left behind in the first chat: scrolled to the top, then some text
// selected, a button focused and the reaction picker open on a message (where the page has one).
// The picker is opened once the scroll is over, which would close it.
constexpr auto chatSwitchScrollToTop =
    "document.scrollingElement.scrollTo({top: 0, behavior: 'instant'})";
constexpr auto chatSwitchDisturbance = R"JS((() => {
  const messages = document.querySelectorAll('[id^="m-"]');
  getSelection().selectAllChildren(messages[0]);
  messages[0].querySelector('button')?.focus();
  const box = messages[1].getBoundingClientRect();
  messages[1].dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true,
      ctrlKey: true, clientX: box.left + 4, clientY: box.top + 4}));
})())JS";
constexpr auto chatSwitchDisturbed =
    "JSON.stringify({selected: String(getSelection()).length > 0,"
    " picker: document.getElementById('quorvex-reaction-picker') !== null})";

// What the disturbance leaves in a page with reactions and in one without.
constexpr auto chatSwitchDisturbedWithPicker = R"({"selected":true,"picker":true})";
constexpr auto chatSwitchDisturbedWithoutPicker = R"({"selected":true,"picker":false})";

TranscriptViewInput chatSwitchInput(const QString &id, const QString &title, int count,
                                    int firstID) {
  TranscriptViewInput input;
  input.page.chat.id = id;
  input.page.chat.title = title;
  input.page.chat.messages = minimalTranscriptMessages(count, firstID);
  return input;
}

// The minimal page, with the message container alone where only that is asked for.
TranscriptPage chatSwitchMinimalPage(const TranscriptPageRequest &request) {
  TranscriptPage page = minimalTranscriptPage(request);
  if (request.scope == TranscriptPageScope::messagesOnly) {
    const qsizetype start = page.html.indexOf(u"<div id='transcript'>");
    page.html = page.html.sliced(start, page.html.lastIndexOf(u"</body>") - start);
  }
  return page;
}

// Shows chats in views of one size, over one page writer.
class ChatSwitchFixture {
protected:
  std::unique_ptr<WebMessageTranscriptView> show(const TranscriptViewInput &input) {
    auto view = std::make_unique<WebMessageTranscriptView>(writer, input, callbacks);
    view->resize(500, 400);
    view->show();
    EXPECT_TRUE(settle(*view));
    return view;
  }
  static bool settle(WebMessageTranscriptView &view) {
    return testsupport::waitUntil([&] { return view.isSettled(); }, chatSwitchSettleMs);
  }
  static bool marked(WebMessageTranscriptView &view) {
    return runInPage(view.page(), QStringLiteral("window.quorvexTestMark === true")).toBool();
  }
  // The page's state once it has come to rest (follows to the bottom and pictures are done).
  static QString restingState(WebMessageTranscriptView &view) {
    QString state = runInPage(view.page(), QLatin1String(chatSwitchPageState)).toString();
    for (int tries = 0; tries < chatSwitchRestTries; ++tries) {
      QTest::qWait(chatSwitchRestMs);
      const QString again = runInPage(view.page(), QLatin1String(chatSwitchPageState)).toString();
      if (again == state)
        break;
      state = again;
    }
    return state;
  }

  // Opens from, leaves it disturbed, switches to to and compares the page with a fresh load of
  // to; answers whether the switch kept the open document.
  bool switchAndCompare(const TranscriptViewInput &from, const TranscriptViewInput &to) {
    auto view = show(from);
    const QLatin1String disturbed(from.page.chat.id.startsWith(u"jabber:")
                                      ? chatSwitchDisturbedWithoutPicker
                                      : chatSwitchDisturbedWithPicker);
    // A page still settling may scroll once more, which closes the picker: it is opened again
    // until it stays.
    QString state;
    for (int tries = 0; tries < chatSwitchRestTries && state != disturbed; ++tries) {
      runInPage(view->page(), QLatin1String(chatSwitchScrollToTop));
      QTest::qWait(chatSwitchRestMs);
      runInPage(view->page(), QLatin1String(chatSwitchDisturbance));
      QTest::qWait(chatSwitchRestMs);
      state = runInPage(view->page(), QLatin1String(chatSwitchDisturbed)).toString();
    }
    EXPECT_EQ(state, disturbed);
    runInPage(view->page(), QStringLiteral("window.quorvexTestMark = true"));
    view->setInput(to, callbacks);
    EXPECT_TRUE(settle(*view));
    const bool kept = marked(*view);
    const QString switched = restingState(*view);
    view.reset();

    auto fresh = show(to);
    EXPECT_EQ(switched, restingState(*fresh));
    return kept;
  }

  TranscriptPageWriter writer;
  QStringList calls;
  TranscriptCallbacks callbacks = recordingTranscriptCallbacks(calls);
};

struct BuiltInChatSwitchCase {
  const char *name;
  const char *style;
  bool dark;
  const char *fromChat;
  const char *toChat;
  // The messages of the chat switched to: a few fill no more than the view, so nothing scrolls.
  int toMessages;
  // The search match in the chat switched to.
  std::optional<QString> search;
  bool inPlace;
};

void PrintTo(const BuiltInChatSwitchCase &value, std::ostream *out) {
  *out << value.name;
}

class BuiltInChatSwitch : public ChatSwitchFixture,
                          public ::testing::TestWithParam<BuiltInChatSwitchCase> {
protected:
  BuiltInChatSwitch() { writer = BuiltInTranscriptPageWriter::writer(); }
};

TEST_P(BuiltInChatSwitch, LeavesThePageAFreshLoadOfTheChatShows) {
  const BuiltInChatSwitchCase &param = GetParam();
  TranscriptViewInput from =
      chatSwitchInput(QLatin1String(param.fromChat), QStringLiteral("Ada"), 30, 1);
  TranscriptViewInput to =
      chatSwitchInput(QLatin1String(param.toChat), QStringLiteral("Grace"), param.toMessages, 101);
  for (TranscriptViewInput *input : {&from, &to}) {
    input->page.style = QLatin1String(param.style);
    input->page.dark = param.dark;
  }
  to.page.selectedSearchMessageID = param.search;
  EXPECT_EQ(switchAndCompare(from, to), param.inPlace);
}

// name, style, dark, from, to, messages of to, search match, in place
const BuiltInChatSwitchCase builtInChatSwitchCases[] = {
    {"Moonstone", "nightShiftMoonstone", false, "tg:1", "tg:2", 24, std::nullopt, true},
    {"MoonstoneToAChatThatFitsTheView", "nightShiftMoonstone", false, "tg:1", "tg:2", 2,
     std::nullopt, true},
    {"TerminalDarkToASearchMatch", "terminal", true, "tg:1", "tg:2", 24, QStringLiteral("110"),
     true},
    {"PastelBetweenJabberChats", "alternatingPastel", false, "jabber:ada@example.org",
     "jabber:grace@example.org", 24, std::nullopt, true},
    {"TelegramToIrcLoadsItsOwnFrame", "nightShiftMoonstone", false, "tg:1", "irc:net/#chan", 24,
     std::nullopt, false},
};

INSTANTIATE_TEST_SUITE_P(Styles, BuiltInChatSwitch, ::testing::ValuesIn(builtInChatSwitchCases),
                         [](const ::testing::TestParamInfo<BuiltInChatSwitchCase> &instance) {
                           return std::string(instance.param.name);
                         });

class TranscriptChatSwitch : public ChatSwitchFixture, public ::testing::Test {};

// A page whose frame has no message container cannot take another chat's in place: the chat is
// loaded as a page of its own instead of leaving the previous chat's page up.
TEST_F(TranscriptChatSwitch, APageWithoutAContainerLoadsTheNextChat) {
  writer = [](const TranscriptPageRequest &request) {
    TranscriptPage page = chatSwitchMinimalPage(request);
    if (request.scope == TranscriptPageScope::wholePage)
      page.html.replace(QStringLiteral("id='transcript'"), QStringLiteral("id='elsewhere'"));
    return page;
  };
  auto view = show(chatSwitchInput(QStringLiteral("tg:1"), QStringLiteral("Ada"), 3, 1));
  runInPage(view->page(), QStringLiteral("window.quorvexTestMark = true"));
  view->setInput(chatSwitchInput(QStringLiteral("tg:2"), QStringLiteral("Grace"), 2, 101),
                 callbacks);
  ASSERT_TRUE(settle(*view));
  EXPECT_FALSE(marked(*view));
  EXPECT_EQ(runInPage(view->page(),
                      QStringLiteral("[...document.querySelectorAll('#elsewhere > [id^=\"m-\"]')]"
                                     ".map(e => e.id).join(',')"))
                .toString(),
            QStringLiteral("m-101,m-102"));
}

// Once another chat is in place the page acts for that chat's messages; the previous chat's ids
// name nothing any more.
TEST_F(TranscriptChatSwitch, AfterASwitchInPlaceThePageActsForTheNewChat) {
  writer = chatSwitchMinimalPage;
  auto view = show(chatSwitchInput(QStringLiteral("tg:1"), QStringLiteral("Ada"), 3, 1));
  runInPage(view->page(), QStringLiteral("window.quorvexTestMark = true"));
  view->setInput(chatSwitchInput(QStringLiteral("tg:2"), QStringLiteral("Grace"), 2, 101),
                 callbacks);
  ASSERT_TRUE(settle(*view));
  ASSERT_TRUE(marked(*view));
  for (const char *id : {"1", "101"})
    runInPage(view->page(),
              QStringLiteral("window.webkit.messageHandlers.pulse.postMessage({action: 'reply', "
                             "id: '%1'})")
                  .arg(QLatin1String(id)));
  ASSERT_TRUE(testsupport::waitUntil([this] { return !calls.isEmpty(); }));
  QTest::qWait(chatSwitchRestMs);
  EXPECT_EQ(calls, QStringList{QStringLiteral("reply:101")});
}

// Each chat shown asks the writer for its whole page once, whether it goes into the open frame or
// is loaded.
TEST_F(TranscriptChatSwitch, EachChatShownWritesItsPageOnce) {
  int wholePages = 0;
  writer = [&wholePages,
            builtIn = BuiltInTranscriptPageWriter::writer()](const TranscriptPageRequest &request) {
    if (request.scope == TranscriptPageScope::wholePage)
      ++wholePages;
    return builtIn(request);
  };
  auto view = show(chatSwitchInput(QStringLiteral("tg:1"), QStringLiteral("Ada"), 3, 1));
  EXPECT_EQ(wholePages, 1);
  runInPage(view->page(), QStringLiteral("window.quorvexTestMark = true"));
  view->setInput(chatSwitchInput(QStringLiteral("tg:2"), QStringLiteral("Grace"), 2, 101),
                 callbacks);
  ASSERT_TRUE(settle(*view));
  EXPECT_TRUE(marked(*view));
  EXPECT_EQ(wholePages, 2);
  view->setInput(chatSwitchInput(QStringLiteral("irc:net/#chan"), QStringLiteral("#chan"), 2, 201),
                 callbacks);
  ASSERT_TRUE(settle(*view));
  EXPECT_FALSE(marked(*view));
  EXPECT_EQ(wholePages, 3);
}

// A template of an installed style with the header and footer in their places.
constexpr auto chatSwitchTemplate =
    "<html><head><meta charset=\"utf-8\"><base href=\"%@\"><style>%@ @import url('%@');</style>"
    "</head><body>%@<div id=\"Chat\"></div>%@</body></html>";

struct InstalledChatSwitchCase {
  const char *name;
  const char *header;
  bool inPlace;
};

void PrintTo(const InstalledChatSwitchCase &value, std::ostream *out) {
  *out << value.name;
}

class TranscriptInstalledStyleChatSwitch
    : public ChatSwitchFixture,
      public ::testing::TestWithParam<InstalledChatSwitchCase> {
protected:
  void SetUp() override {
    const QString bundle = messagestylefixture::writeBundle(
        folder.filePath(QStringLiteral("Switch.quorvexview")),
        {messagestylefixture::identified(QStringLiteral("org.example.switch"),
                                         QStringLiteral("Switch"))});
    const QString resources = bundle + QStringLiteral("/Contents/Resources/");
    emoticonfixture::writeFile(resources + "Template.html", chatSwitchTemplate);
    emoticonfixture::writeFile(resources + "Header.html", GetParam().header);
    emoticonfixture::writeFile(resources + "main.css", "#Chat{padding:6px}");
    const std::optional<AdiumMessageStyle> read = AdiumMessageStyleBundle::read(bundle);
    ASSERT_TRUE(read.has_value());
    style = *read;
    writer = messagestylefixture::installedStyleWriter(style);
  }

  TranscriptViewInput chat(const QString &id, const QString &title, int count, int firstID) {
    TranscriptViewInput input = chatSwitchInput(id, title, count, firstID);
    input.page.style = QStringLiteral("adiumMessageStyle");
    input.page.storedSelection = messagestylefixture::selection(style);
    return input;
  }

  QTemporaryDir folder;
  AdiumMessageStyle style;
};

TEST_P(TranscriptInstalledStyleChatSwitch, LeavesThePageAFreshLoadOfTheChatShows) {
  EXPECT_EQ(switchAndCompare(chat(QStringLiteral("tg:1"), QStringLiteral("Ada"), 30, 1),
                             chat(QStringLiteral("tg:2"), QStringLiteral("Grace"), 24, 101)),
            GetParam().inPlace);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, TranscriptInstalledStyleChatSwitch,
    ::testing::Values(
        // Its scripts start anew for each chat, even where the frame reads the same.
        InstalledChatSwitchCase{"SameForEveryChat", "<h1 id='service'>%service%</h1>", false},
        InstalledChatSwitchCase{"NamesTheChatSoLoads", "<h1 id='title'>%chatName%</h1>", false}),
    [](const ::testing::TestParamInfo<InstalledChatSwitchCase> &instance) {
      return std::string(instance.param.name);
    });

} // namespace
