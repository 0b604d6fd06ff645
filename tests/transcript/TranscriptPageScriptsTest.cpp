/*
 * Checks the scripts that run inside a transcript page: they post saved documents and reactions,
 * keep the view at the bottom and show the reaction picker. Each test loads HTML through
 * TranscriptPageFixture, acts by script or click, then reads state from the page or from posts().
 * The scroll tests share a fixed geometry, so an expected bottom is the content height less the
 * view height. Page work is asynchronous: tests wait for a wanted state, or settle first where
 * nothing should move.
 */
#include "TranscriptPageFixture.h"

#include "core/DocumentAttachment.h"
#include "core/HtmlEscaping.h"
#include "transcript/TranscriptReactions.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Messages 100 px tall in a 300 px view: the page scrolls from the start.
QString pageScriptsMessages(int count) {
  // pageScriptsAppendMessage finds this wrapper by its id and takes the next message id from its
  // child count, so ids must run from 1 without gaps.
  QString html = QStringLiteral("<div id='transcript'>");
  for (int index = 1; index <= count; ++index)
    html += QStringLiteral("<div id='m-%1' style='height:100px'>message %1</div>").arg(index);
  return html + QStringLiteral("</div>");
}

// Without the body's default margin the content is exactly as high as its messages: five make 500
// px, which puts the bottom at scrollTop 200.
const QString pageScriptsDocumentBody = QStringLiteral("<style>body{margin:0}</style>");

// How far the document's bottom is below the bottom of the view.
double pageScriptsDistanceFromBottom(TranscriptPageFixture &page) {
  return page.harness
      .run("(() => { const root = document.scrollingElement;"
           " return root.scrollHeight - root.clientHeight - root.scrollTop; })()")
      .toDouble();
}

void pageScriptsAppendMessage(TranscriptPageFixture &page) {
  // With five children the new id is m-6.
  page.harness.run("(() => { const message = document.createElement('div');"
                   " message.id = 'm-' + (document.getElementById('transcript').children.length"
                   " + 1); message.style.height = '100px';"
                   " document.getElementById('transcript').append(message); })()");
}

// Lets timers, observers and layout run.
void pageScriptsSettle(TranscriptPageFixture &page) {
  // Reading offsetHeight forces a layout before the wait begins.
  page.harness.run("document.body.offsetHeight");
  // The condition can never hold, so this runs for the whole timeout while page events go on; the
  // result is ignored.
  page.harness.waitFor("false", 300);
}

// Scrolls the page by the script and waits until its scroll event went by the scroll keeper,
// which listens before anything the test adds.
void pageScriptsScroll(TranscriptPageFixture &page, const char *scroll) {
  // The flag is reset and the listener added before the script runs, or the event could be missed.
  page.harness.run("window.quorvexTestScrolled = false; document.addEventListener('scroll',"
                   " () => { window.quorvexTestScrolled = true; }, {capture: true, once: true})");
  page.harness.run(QLatin1String(scroll));
  // A script that leaves the position unchanged fires no scroll event and fails here, so callers
  // must really move the page.
  EXPECT_TRUE(page.harness.waitFor("window.quorvexTestScrolled === true"));
  pageScriptsSettle(page);
}

} // namespace

TEST(TranscriptPageScripts, DocumentLinkClickPostsSaveDocumentInsteadOfFollowingTheLink) {
  Message message;
  message.id = QStringLiteral("7");
  message.documentName = QStringLiteral("report.pdf");
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load(QStringLiteral("<div id='transcript'><div id='m-7'>%1</div>"
                                       "<p id='other'>text</p></div>")
                            .arg(DocumentAttachment::html(message, "document"))));
  // A page's own listener never sees the click.
  page.harness.run("document.querySelector('a').addEventListener('click', () => "
                   "window.pageSawClick = true)");

  EXPECT_FALSE(page.readerClick("a[data-quorvex-document]"));
  // Plain text adds no post, so the list below holds the link's entry alone.
  page.readerClick("#other");

  EXPECT_EQ(page.posts(), R"([{"action":"saveDocument","id":"7"}])");
  // The bare word undefined shows two things: the page's listener never ran, and the hash stayed
  // empty because the link was not followed.
  EXPECT_EQ(page.harness.run("String(window.pageSawClick) + location.hash").toString(),
            "undefined");
}

// The view stays at the bottom within 48 px of it, and not beyond.
TEST(TranscriptPageScripts, ScrollKeeperFollowsTheBottomOnlyWithin48Px) {
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load(pageScriptsMessages(5), pageScriptsDocumentBody));
  page.harness.run("window.quorvexScroll.follow()");
  EXPECT_EQ(pageScriptsDistanceFromBottom(page), 0);

  // Six messages make 600 px, so the bottom moves from 200 to 300.
  pageScriptsAppendMessage(page);
  EXPECT_TRUE(page.harness.waitFor("window.quorvexScroll.nearBottom() && "
                                   "document.scrollingElement.scrollTop === 300"));

  // An image that finishes loading grows the page after it was added.
  QImage image(10, 250, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QBuffer png;
  png.open(QIODevice::WriteOnly);
  image.save(&png, "PNG");
  page.harness.serve("tall.png", png.data(), "image/png");
  // The picture is served before the element that asks for it is added. As a block it leaves no
  // line gap, so the height is 600 + 250 = 850 and the bottom 550.
  page.harness.run("(() => { const message = document.createElement('div');"
                   " message.id = 'm-7'; message.innerHTML = \"<img src='tall.png'"
                   " style='display:block'>\";"
                   " document.getElementById('transcript').append(message); })()");
  EXPECT_TRUE(page.harness.waitFor("document.scrollingElement.scrollHeight === 850 && "
                                   "document.scrollingElement.scrollTop === 550"));

  // Scrolled up 40 px: still within reach, still following.
  pageScriptsScroll(page, "document.scrollingElement.scrollTop -= 40");
  // The reader is at 510; the content grows to 950 px, with its bottom at 650.
  pageScriptsAppendMessage(page);
  EXPECT_TRUE(page.harness.waitFor("document.scrollingElement.scrollTop === 650"));

  // Scrolled up 60 px: the view stays where the reader left it.
  pageScriptsScroll(page, "document.scrollingElement.scrollTop -= 60");
  pageScriptsAppendMessage(page);
  // No change is expected, so there is nothing to wait for; settling gives a wrong follow time to
  // happen. It would go to 750, while the reader is at 650 - 60 = 590.
  pageScriptsSettle(page);
  EXPECT_EQ(page.harness.run("document.scrollingElement.scrollTop").toInt(), 590);

  // Back within 48 px of the bottom, it follows again.
  pageScriptsScroll(page, "document.scrollingElement.scrollTop = 750 - 30");
  pageScriptsAppendMessage(page);
  EXPECT_TRUE(page.harness.waitFor("document.scrollingElement.scrollTop === 850"));
}

// One way to stop the following. The name becomes part of the test's name, so it must be unique
// and hold only letters, digits or underscores; the gesture is a script run in the page.
struct ScrollStopCase {
  const char *name;
  const char *gesture;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScrollStopCase.
void PrintTo(const ScrollStopCase &value, std::ostream *out) {
  *out << value.name;
}

class TranscriptScrollKeeperStops : public testing::TestWithParam<ScrollStopCase> {};

// After one of the reader's gestures upwards, new content does not move the view, even while
// it is still at the bottom.
TEST_P(TranscriptScrollKeeperStops, FollowingOnTheReadersGesture) {
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load(pageScriptsMessages(5), pageScriptsDocumentBody));
  page.harness.run("window.quorvexScroll.follow()");
  pageScriptsSettle(page);
  // Events made by script do not scroll the page themselves, so the view is still at the bottom,
  // 200, when the message arrives. Following would take it to 300.
  page.harness.run(GetParam().gesture);
  pageScriptsAppendMessage(page);
  pageScriptsSettle(page);
  EXPECT_EQ(page.harness.run("document.scrollingElement.scrollTop").toInt(), 200);
}

// ArrowUp is sent to the body and has to bubble to reach ordinary listeners higher up; the other
// events go straight to the window.
INSTANTIATE_TEST_SUITE_P(
    Gestures, TranscriptScrollKeeperStops,
    testing::Values(
        ScrollStopCase{"WheelUp", "window.dispatchEvent(new WheelEvent('wheel', {deltaY: -1}))"},
        ScrollStopCase{"ArrowUp", "document.body.dispatchEvent(new KeyboardEvent('keydown', {key: "
                                  "'ArrowUp', bubbles: true}))"},
        ScrollStopCase{"PageUp", "window.dispatchEvent(new KeyboardEvent('keydown', {key: "
                                 "'PageUp'}))"},
        ScrollStopCase{"Home", "window.dispatchEvent(new KeyboardEvent('keydown', {key: "
                               "'Home'}))"},
        ScrollStopCase{"ShiftSpace", "window.dispatchEvent(new KeyboardEvent('keydown', {key: "
                                     "' ', shiftKey: true}))"},
        ScrollStopCase{"Pause", "window.quorvexScroll.pause()"}),
    [](const testing::TestParamInfo<ScrollStopCase> &param) { return param.param.name; });

// The reader scrolls up as content arrives and the keeper's follow for it runs before the page
// reported the scroll (as on a busy machine): the keeper follows the bottom no more and leaves
// the reader where they went.
TEST(TranscriptPageScripts, ScrollKeeperKeepsAScrollNotYetReportedWhenContentArrives) {
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load(pageScriptsMessages(5), pageScriptsDocumentBody));
  page.harness.run("window.quorvexScroll.follow()");
  pageScriptsSettle(page);
  ASSERT_EQ(page.harness.run("document.scrollingElement.scrollTop").toInt(), 200);
  // Within a frame, after its scroll events went: the page reports this scroll with the next
  // frame, after the keeper's follow for the content has run.
  pageScriptsScroll(page, "requestAnimationFrame(() => { document.scrollingElement.scrollTop = 0;"
                          " document.getElementById('transcript').append("
                          "Object.assign(document.createElement('div'), {id: 'm-6'})); })");
  // The m-6 added within the frame is empty and has no height. This message brings the content to
  // 600 px, so a keeper still following would go to 300.
  pageScriptsAppendMessage(page);
  pageScriptsSettle(page);
  EXPECT_EQ(page.harness.run("document.scrollingElement.scrollTop").toInt(), 0);
  EXPECT_FALSE(page.harness.run("window.quorvexScroll.nearBottom()").toBool());
}

// An installed style may scroll an element of its own; the keeper finds it and its position
// survives content inserted above.
TEST(TranscriptPageScripts, ScrollKeeperUsesTheContainersScrollingElementAndRestoresPosition) {
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load("<div id='frame' style='height:200px;overflow-y:auto'>" +
                            pageScriptsMessages(6) + "</div>",
                        pageScriptsDocumentBody));
  EXPECT_EQ(page.harness.run("window.quorvexScroll.root().id").toString(), "frame");
  // Six messages make 600 px in a frame of 200 px, so its bottom is at 400.
  page.harness.run("window.quorvexScroll.follow()");
  EXPECT_EQ(page.harness.run("document.getElementById('frame').scrollTop").toInt(), 400);
  pageScriptsSettle(page);

  page.harness.run("document.getElementById('frame').scrollTop = 250");
  pageScriptsSettle(page);
  // At 250 the frame's top edge cuts m-3, which spans 200 to 300, so its offset is 200 - 250 =
  // -50. The position is also kept on the window for the restores below.
  const QVariantMap position =
      page.harness.run("window.position = window.quorvexScroll.capture()").toMap();
  EXPECT_EQ(position.value("id").toString(), "m-3");
  EXPECT_EQ(position.value("offset").toDouble(), -50);
  page.harness.run("(() => { const older = document.createElement('div');"
                   " older.id = 'm-0'; older.style.height = '130px';"
                   " document.getElementById('transcript').prepend(older); })()");
  // With 130 px added above, m-3 starts at 330, and an offset of -50 needs scrollTop 380.
  page.harness.run("window.quorvexScroll.restore(window.position)");
  EXPECT_EQ(page.harness.run("document.getElementById('frame').scrollTop").toInt(), 380);
  EXPECT_EQ(
      page.harness.run("document.getElementById('m-3').getBoundingClientRect().top").toDouble(),
      -50);

  // A message that has gone: back to the captured scroll top.
  page.harness.run("document.getElementById('m-3').remove()");
  // The remaining 630 px let the frame scroll as far as 430, so 250 is not clamped.
  page.harness.run("window.quorvexScroll.restore(window.position)");
  EXPECT_EQ(page.harness.run("document.getElementById('frame').scrollTop").toInt(), 250);
}

namespace {

// Gives text and label of the buttons in document order, so one comparison checks the choice, its
// order and the accessible names.
QString pageScriptsPickerEmoji(TranscriptPageFixture &page) {
  return page.harness
      .run("JSON.stringify(Array.from(document.querySelectorAll("
           "'#quorvex-reaction-picker button'), (button) => button.textContent + ' ' +"
           " button.getAttribute('aria-label')))")
      .toString();
}

bool pageScriptsPickerOpen(TranscriptPageFixture &page) {
  return page.harness.run("!!document.getElementById('quorvex-reaction-picker')").toBool();
}

// The event goes to m-2 whatever lies under the given point, so a test can place the pointer at
// the edges of the view.
void pageScriptsCtrlClickAt(TranscriptPageFixture &page, int x, int y) {
  page.harness.run(QStringLiteral("document.getElementById('m-2').dispatchEvent(new MouseEvent("
                                  "'click', {bubbles: true, cancelable: true, ctrlKey: true,"
                                  " clientX: %1, clientY: %2}))")
                       .arg(x)
                       .arg(y));
}

// The input holds the focus outside the transcript, to show whether the picker gives it back. The
// paragraph lets a click land below the message element itself.
const QString pageScriptsReactionBody =
    QStringLiteral("<input id='composer'><div id='transcript'><div id='m-1'>first</div>"
                   "<div id='m-2'><p id='inner'>second</p></div></div>");

} // namespace

TEST(TranscriptPageScripts, ReactionPickerOpensOnCtrlClickAndReacts) {
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load(pageScriptsReactionBody, pageScriptsDocumentBody));
  page.harness.run("document.getElementById('composer').focus()");

  page.click("#inner");
  EXPECT_FALSE(pageScriptsPickerOpen(page));

  // The click lands on the paragraph, yet the post below carries id 2: the message is found from
  // an enclosing element.
  EXPECT_FALSE(page.click("#inner", true));
  ASSERT_TRUE(pageScriptsPickerOpen(page));
  EXPECT_EQ(
      pageScriptsPickerEmoji(page),
      R"(["😁 React with 😁","👍 React with 👍","❤️ React with ❤️","👎 React with 👎",)"
      R"("🔥 React with 🔥","🥰 React with 🥰","👏 React with 👏"])");
  EXPECT_EQ(page.harness.run("document.activeElement.textContent").toString(), "😁");

  // The third button is the heart. It takes a reader's click, as clicks the page makes post
  // nothing.
  page.readerClick("#quorvex-reaction-picker button:nth-child(3)");
  EXPECT_EQ(page.posts(), R"([{"action":"react","id":"2","emoji":"❤️"}])");
  EXPECT_FALSE(pageScriptsPickerOpen(page));
  EXPECT_EQ(page.harness.run("document.activeElement.id").toString(), "composer");
}

TEST(TranscriptPageScripts, ReactionPickerSitsAtThePointerInsideTheViewport) {
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load(pageScriptsReactionBody, pageScriptsDocumentBody));
  // Left, top and the space remaining at the right and below: each number is a margin, so one
  // limit fits all four.
  const QString bounds =
      QStringLiteral("(() => { const r = document.getElementById('quorvex-reaction-picker')"
                     ".getBoundingClientRect(); return [r.left, r.top, innerWidth - r.right,"
                     " innerHeight - r.bottom]; })()");

  pageScriptsCtrlClickAt(page, 30, 40);
  QVariantList placed = page.harness.run(bounds).toList();
  EXPECT_EQ(placed.value(0).toDouble(), 30);
  EXPECT_EQ(placed.value(1).toDouble(), 40);

  // Both points are nearer than 8 px to an edge of the view, so the picker cannot simply start at
  // the pointer.
  for (const auto &[x, y] : {std::pair{2, 2}, std::pair{399, 299}}) {
    pageScriptsCtrlClickAt(page, x, y);
    placed = page.harness.run(bounds).toList();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_EQ(placed.size(), 4);
    for (const QVariant &margin : placed)
      EXPECT_GE(margin.toDouble(), 8) << x << "," << y;
  }
  // The three clicks had no closing step between them, yet one picker remains.
  EXPECT_EQ(
      page.harness.run("document.querySelectorAll('#quorvex-reaction-picker').length").toInt(), 1);
}

// Within 48 px of the bottom the view follows; opening the picker there must not scroll the page,
// which would close the picker at once.
TEST(TranscriptPageScripts, ReactionPickerStaysOpenNearTheBottom) {
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load(pageScriptsMessages(5), pageScriptsDocumentBody));
  page.harness.run("window.quorvexScroll.follow()");
  pageScriptsSettle(page);
  // This goes from 200 to 170, so 30 px remain below the view, inside the range in which the
  // keeper follows.
  page.harness.run("document.scrollingElement.scrollTop -= 30");
  pageScriptsSettle(page);
  page.click("#m-4", true);
  pageScriptsSettle(page);
  EXPECT_TRUE(pageScriptsPickerOpen(page));
  EXPECT_EQ(page.harness.run("document.scrollingElement.scrollTop").toInt(), 170);
}

TEST(TranscriptPageScripts, ReactionPickerClosesAndGivesTheFocusBack) {
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load(pageScriptsReactionBody, pageScriptsDocumentBody));
  // dispatchEvent returns false once a listener has called preventDefault, so the Escape script
  // yields 'prevented' when the picker has used up the key.
  const std::pair<const char *, const char *> closers[] = {
      {"Escape", "document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape',"
                 " bubbles: true, cancelable: true})) ? 'not prevented' : 'prevented'"},
      {"click elsewhere", "document.getElementById('m-1').click()"},
      {"scroll", "window.dispatchEvent(new Event('scroll'))"},
      {"resize", "window.dispatchEvent(new Event('resize'))"},
  };
  for (const auto &[name, closer] : closers) {
    SCOPED_TRACE(name);
    // Opening the picker takes the focus, so each round starts with it on the input again.
    page.harness.run("document.getElementById('composer').focus()");
    page.click("#inner", true);
    ASSERT_TRUE(pageScriptsPickerOpen(page));
    const QString outcome = page.harness.run(closer).toString();
    EXPECT_FALSE(pageScriptsPickerOpen(page));
    EXPECT_EQ(page.harness.run("document.activeElement.id").toString(), "composer");
    if (QLatin1String(name) == "Escape") {
      EXPECT_EQ(outcome, "prevented");
    }
  }
  EXPECT_EQ(page.posts(), "[]");
}

TEST(TranscriptPageScripts, ReactionBadgeClickPostsReactWhateverThePageDoes) {
  Message message;
  message.id = QStringLiteral("42");
  // The last field differs between the two reactions, yet both badges must post the same action.
  message.reactions = {{QStringLiteral("🔥"), 3, true}, {QStringLiteral("👍"), 1, false}};
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load(QStringLiteral("<div id='transcript'><div id='m-42'>hot%1</div></div>")
                            .arg(TranscriptReactions::badges(message))));
  page.harness.run("document.addEventListener('click', (event) => { window.pageSawClick = true;"
                   " event.stopPropagation(); })");

  // The target is a span inside the badge, so the badge has to be found from the clicked element's
  // ancestors.
  page.readerClick("[data-reaction='🔥'] span");
  page.readerClick("[data-reaction='👍']");

  EXPECT_EQ(
      page.posts(),
      R"([{"action":"react","id":"42","emoji":"🔥"},{"action":"react","id":"42","emoji":"👍"}])");
  // The page's listener on the document never ran, so the scripts take the click before it gets
  // there.
  EXPECT_EQ(page.harness.run("String(window.pageSawClick)").toString(), "undefined");
}

// A page's scripts click what they like; only the reader's clicks post.
TEST(TranscriptPageScripts, ClicksThePageMakesPostNothing) {
  Message message;
  message.id = QStringLiteral("5");
  message.documentName = QStringLiteral("report.pdf");
  message.reactions = {{QStringLiteral("👍"), 1, false}};
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load(QStringLiteral("<div id='transcript'><div id='m-5'>x%1%2</div></div>")
                            .arg(DocumentAttachment::html(message, "document"),
                                 TranscriptReactions::badges(message))));
  // This click may open the picker although it must not post; the last selector below needs the
  // picker's buttons.
  page.click("#m-5", true);
  ASSERT_TRUE(pageScriptsPickerOpen(page));
  for (const char *selector :
       {"[data-reaction]", "a[data-quorvex-document]", "#quorvex-reaction-picker button"}) {
    SCOPED_TRACE(selector);
    page.click(selector);
    // The %1 stands without quotes because scriptString supplies the whole literal. The ?. passes
    // over a selector that matches nothing.
    page.harness.run(QStringLiteral("document.querySelector(%1)?.click()")
                         .arg(HtmlEscaping::scriptString(QLatin1String(selector))));
  }
  EXPECT_EQ(page.posts(), "[]");
}
