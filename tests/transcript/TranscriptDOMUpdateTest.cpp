#include "TranscriptPageFixture.h"

#include "core/HtmlEscaping.h"
#include "transcript/TranscriptDOMUpdate.h"
#include "transcript/TranscriptReactions.h"

#include <gtest/gtest.h>

namespace {

QString domUpdatePage(const QString &container) {
  return QStringLiteral("<!DOCTYPE html><html><head><title>new</title></head><body>"
                        "<div id='transcript'>%1</div></body></html>")
      .arg(container);
}

// Runs the update for the whole page html in the page; its value, or "failed: " and the error's
// message.
QVariant domUpdateRunForPage(WebPageHarness &harness, const QString &html,
                             const std::optional<QString> &searchID = {}, bool force = false,
                             const std::optional<QString> &written = {}) {
  return harness.run(QStringLiteral("try {\n%1\n} catch (error) { 'failed: ' + error.message }")
                         .arg(TranscriptDOMUpdate::script(html, searchID, force, written)));
}

// The same for a new page with this container; written, when given, is the container the open
// page was written with.
QVariant domUpdateApply(WebPageHarness &harness, const QString &container,
                        const std::optional<QString> &searchID = {}, bool force = false,
                        const std::optional<QString> &written = {}) {
  return domUpdateRunForPage(harness, domUpdatePage(container), searchID, force,
                             written ? std::optional(domUpdatePage(*written)) : std::nullopt);
}

Message domUpdateMessage(const QString &id, QList<MessageReaction> reactions = {}) {
  Message message;
  message.id = id;
  message.reactions = std::move(reactions);
  return message;
}

// A reply quote as every transcript page writes it.
QString domUpdateReplyQuote(const QString &author, const QString &text) {
  return QStringLiteral(
             "<blockquote class=\"quorvex-reply\" aria-label=\"Quoted message\" "
             "style=\"display:block;margin:6px 0 10px;padding:8px 10px;border:0;border-left:3px "
             "solid #7882d8;border-radius:5px;background:rgba(128,128,128,0.10);color:inherit;"
             "text-align:left;overflow-wrap:anywhere;white-space:normal\">\n<div "
             "style=\"font-size:0.85em;font-weight:600;margin-bottom:4px\">%1</div>\n<div "
             "style=\"white-space:pre-wrap\">“%2”</div>\n</blockquote>")
      .arg(HtmlEscaping::html(author), HtmlEscaping::html(text));
}

struct DOMSyncCase {
  const char *name;
  QString before;
  QString after;
  // Ids of the elements that must be the very same nodes after the update.
  QString kept;
  // Ids of the kept elements that were taken out of the page and put back on the way (which
  // reloads the frames inside them).
  QString moved;
  // The container afterwards, when it is not the new one: what the page's own scripts put there
  // stays.
  std::optional<QString> expected = std::nullopt;
  // What the container was written with, when the page's scripts have added to it since.
  std::optional<QString> written = std::nullopt;
};

void PrintTo(const DOMSyncCase &value, std::ostream *out) {
  *out << value.name;
}

// The ids of the container's elements that are the very nodes they were when marked.
QString domUpdateKept(WebPageHarness &harness) {
  return harness
      .run("Array.from(document.querySelectorAll('#transcript [id]'))"
           ".filter((element) => element.quorvexMark === element.id)"
           ".map((element) => element.id).join(' ')")
      .toString();
}

QString domUpdateBadges(const QString &id, QList<MessageReaction> reactions) {
  return TranscriptReactions::badges(domUpdateMessage(id, std::move(reactions)));
}

} // namespace

class TranscriptDOMSync : public testing::TestWithParam<DOMSyncCase> {};

// The open page's container ends up equal to the new one, and elements with ids stay the same
// nodes, so media playing inside them go on.
TEST_P(TranscriptDOMSync, BringsTheContainerUpToDateKeepingElementsById) {
  const DOMSyncCase &sync = GetParam();
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load("<div id='transcript'>" + sync.before + "</div>"));
  page.harness.run("for (const element of document.querySelectorAll('#transcript [id]'))"
                   " element.quorvexMark = element.id;"
                   "window.quorvexSyncRemoved = [];"
                   "new MutationObserver((records) => records.forEach((record) =>"
                   " quorvexSyncRemoved.push(...record.removedNodes)))"
                   ".observe(document.getElementById('transcript'), {childList: true,"
                   " subtree: true});");

  const QVariant count = domUpdateApply(page.harness, sync.after, {}, false, sync.written);
  EXPECT_EQ(page.harness
                .run("quorvexSyncRemoved.filter((node) => node.isConnected && node.id)"
                     ".map((node) => node.id).join(' ')")
                .toString(),
            sync.moved);

  EXPECT_EQ(page.harness.run("document.getElementById('transcript').innerHTML").toString(),
            page.harness
                .run(QStringLiteral("new DOMParser().parseFromString(%1, 'text/html')"
                                    ".getElementById('transcript').innerHTML")
                         .arg(HtmlEscaping::scriptString(
                             domUpdatePage(sync.expected.value_or(sync.after)))))
                .toString());
  EXPECT_EQ(domUpdateKept(page.harness), sync.kept);
  EXPECT_EQ(count, page.harness.run("document.querySelectorAll('#transcript [id^=\"m-\"]')"
                                    ".length"));
  EXPECT_EQ(page.harness.run("document.title").toString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TranscriptDOMSync,
    testing::Values(
        DOMSyncCase{"MessageAdded", "<p id='m-1'>a</p><p id='m-2'>b</p>",
                    "<p id='m-1'>a</p><p id='m-2'>b</p><p id='m-3'>c</p>", "m-1 m-2", ""},
        DOMSyncCase{"MessageRemovedInTheMiddle",
                    "<p id='m-1'>a</p><p id='m-2'>b</p><p id='m-3'>c</p>",
                    "<p id='m-1'>a</p><p id='m-3'>c</p>", "m-1 m-3", ""},
        DOMSyncCase{"MessageChangedInPlace",
                    "<p id='m-1'>a</p><p id='m-2' class='x' title='t'>b <b>old</b></p>",
                    "<p id='m-1'>a</p><p id='m-2' class='x selected'>b <i>new</i> edited</p>",
                    "m-1 m-2", ""},
        DOMSyncCase{"OldestLeavesAsANewOneArrives",
                    "<p id='m-1'>a</p><p id='m-2'>b</p><p id='m-3'>c</p>",
                    "<p id='m-2'>b</p><p id='m-3'>c</p><p id='m-4'>d</p>", "m-2 m-3", ""},
        DOMSyncCase{"Reordered", "<p id='m-1'>a</p><p id='m-2'>b</p><p id='m-3'>c</p>",
                    "<p id='m-3'>c</p><p id='m-1'>a</p><p id='m-2'>b</p>", "m-3 m-1 m-2", "m-3"},
        DOMSyncCase{"OlderMessagesAbove", "<p id='m-5'>e</p>",
                    "<p id='m-3'>c</p><p id='m-4'>d</p><p id='m-5'>e</p>", "m-5", ""},
        DOMSyncCase{"ContinuationInsideItsRun", "<div id='m-1'>a<div id='insert'></div></div>",
                    "<div id='m-1'>a<div id='m-2'>b</div><div id='insert'></div></div>",
                    "m-1 insert", ""},
        DOMSyncCase{"SameTagOtherIdIsReplaced", "<p id='m-1'>a</p>", "<p id='m-9'>a</p>", "", ""},
        DOMSyncCase{"AHeaderThePageMovedInStays",
                    "<div id='Header'>IM with Ada</div><p id='m-1'>a</p><p id='m-2'>b</p>",
                    "<p id='m-2'>b</p><p id='m-3'>c</p>", "Header m-2", "",
                    "<div id='Header'>IM with Ada</div><p id='m-2'>b</p><p id='m-3'>c</p>",
                    "<p id='m-1'>a</p><p id='m-2'>b</p>"},
        // What the page put before the messages stays before older messages arriving above, what
        // it put after them stays after new ones, and its markup between them (day separators,
        // without ids) keeps its place; an element of its own named like a message is no message.
        DOMSyncCase{"ThePagesOwnMarkupKeepsItsPlace",
                    "<div id='Header'>h</div><hr><p id='m-2'>b</p><hr><p id='m-3'>c</p>"
                    "<div id='m-menu'>menu</div>",
                    "<p id='m-1'>a</p><p id='m-2'>b</p><p id='m-3'>c</p><p id='m-4'>d</p>",
                    "Header m-2 m-3 m-menu", "",
                    "<div id='Header'>h</div><hr><p id='m-1'>a</p><p id='m-2'>b</p><hr>"
                    "<p id='m-3'>c</p><p id='m-4'>d</p><div id='m-menu'>menu</div>",
                    "<p id='m-2'>b</p><p id='m-3'>c</p>"},
        DOMSyncCase{"PageMarkupStaysWhenEveryMessageGoes",
                    "<div id='Header'>h</div><p id='m-1'>a</p><div id='end'>e</div>",
                    "<p id='m-7'>g</p>", "Header end", "",
                    "<div id='Header'>h</div><p id='m-7'>g</p><div id='end'>e</div>",
                    "<p id='m-1'>a</p>"},
        // Messages the page wrapped in elements of its own are brought up to date where they are,
        // never added again beside them.
        DOMSyncCase{"MessagesThePageWrappedStayOnce",
                    "<div class='wrap'><p id='m-1'>a</p></div><div id='w2'><p id='m-2'>b</p></div>",
                    "<p id='m-1'>a</p><p id='m-2'>B</p><p id='m-3'>c</p>", "m-1 w2 m-2", "",
                    "<div class='wrap'><p id='m-1'>a</p></div><div id='w2'><p id='m-2'>B</p></div>"
                    "<p id='m-3'>c</p>",
                    "<p id='m-1'>a</p><p id='m-2'>b</p>"},
        // What a message's templates wrote beside its element comes and goes with it.
        DOMSyncCase{"WhatIsWrittenBesideAMessageGoesWithIt",
                    "<p id='m-1'>a</p>\n<br class='clear'>\n<p id='m-2'>b</p>\n<br class='clear'>",
                    "<p id='m-2'>b</p>\n<br class='clear'>\n<p id='m-3'>c</p>\n<br class='clear'>",
                    "m-2", ""},
        DOMSyncCase{"InsideAMessageEverythingFollowsTheNewOne",
                    "<p id='m-1'>a<span id='time'>12:00</span><span id='x'>x</span></p>",
                    "<p id='m-1'>a<span id='time'>12:01</span></p>", "m-1 time", ""},
        DOMSyncCase{"ReactionCountRisesToTwo",
                    "<p id='m-1'>a" + domUpdateBadges("1", {{"👍", 1, false}}) + "</p>",
                    "<p id='m-1'>a" + domUpdateBadges("1", {{"👍", 2, true}}) + "</p>", "m-1", ""},
        DOMSyncCase{
            "ReactionFallsToZero",
            "<p id='m-1'>a" + domUpdateBadges("1", {{"👍", 2, false}, {"🔥", 1, false}}) + "</p>",
            "<p id='m-1'>a" + domUpdateBadges("1", {{"👍", 2, false}, {"🔥", 0, false}}) + "</p>",
            "m-1", ""},
        DOMSyncCase{"LastReactionRemovesTheGroup",
                    "<p id='m-1'>a" + domUpdateBadges("1", {{"🔥", 1, false}}) + "</p>",
                    "<p id='m-1'>a" + domUpdateBadges("1", {{"🔥", 0, false}}) + "</p>", "m-1", ""},
        DOMSyncCase{"ReplyQuoteArrives", "<p id='m-1'>a</p>",
                    "<p id='m-1'>" + domUpdateReplyQuote("Tom & Jerry", "<hi>") + "a</p>", "m-1",
                    ""},
        DOMSyncCase{"IdsThatNeedEscaping", "<p id='m-" + HtmlEscaping::html("a\"b'<&") + "'>a</p>",
                    "<p id='m-0'>z</p><p id='m-" + HtmlEscaping::html("a\"b'<&") + "'>b</p>",
                    "m-a\"b'<&", ""}),
    [](const testing::TestParamInfo<DOMSyncCase> &param) { return param.param.name; });

namespace {

// Pieces of one message each, "id:text" a paragraph, "id:text|" one followed by a line break
// its templates wrote beside it.
QList<TranscriptPagePiece> domUpdatePieces(const QStringList &written) {
  QList<TranscriptPagePiece> pieces;
  for (const QString &each : written) {
    const QString id = each.section(u':', 0, 0);
    QString text = each.section(u':', 1);
    const bool beside = text.endsWith(u'|');
    if (beside)
      text.chop(1);
    pieces.append({id, QStringLiteral("<p id='m-%1'>%2</p>").arg(HtmlEscaping::html(id), text) +
                           (beside ? QStringLiteral("\n<br class='clear'>") : QString())});
  }
  return pieces;
}

struct DOMPiecesCase {
  const char *name;
  QStringList shown;
  QStringList wanted;
  // The page's own markup around the pieces, "%1" where they stand.
  QString around = QStringLiteral("%1");
  // Ids of the elements that must be the very same nodes after the update.
  QString kept;
};

void PrintTo(const DOMPiecesCase &value, std::ostream *out) {
  *out << value.name;
}

} // namespace

class TranscriptDOMPieces : public testing::TestWithParam<DOMPiecesCase> {};

// The page takes what changed alone: its container ends up as the wanted pieces written whole
// (the page's own markup where it was), and the pieces that stay are the same nodes.
TEST_P(TranscriptDOMPieces, TakesWhatChangedAlone) {
  const DOMPiecesCase &sync = GetParam();
  const QList<TranscriptPagePiece> shown = domUpdatePieces(sync.shown);
  const QList<TranscriptPagePiece> wanted = domUpdatePieces(sync.wanted);
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load("<div id='transcript'>" +
                        sync.around.arg(TranscriptDOMUpdate::joinedPieces(shown)) + "</div>"));
  page.harness.run("for (const element of document.querySelectorAll('#transcript [id]'))"
                   " element.quorvexMark = element.id;");
  const std::optional<QString> script =
      TranscriptDOMUpdate::piecesScript(shown, wanted, std::nullopt, false);
  ASSERT_TRUE(script);
  EXPECT_EQ(page.harness.run(*script), wanted.size());
  EXPECT_EQ(page.harness.run("document.getElementById('transcript').innerHTML").toString(),
            page.harness
                .run(QStringLiteral("const written = document.createElement('div');"
                                    "written.innerHTML = %1; written.innerHTML")
                         .arg(HtmlEscaping::scriptString(
                             sync.around.arg(TranscriptDOMUpdate::joinedPieces(wanted)))))
                .toString());
  EXPECT_EQ(domUpdateKept(page.harness), sync.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TranscriptDOMPieces,
    testing::Values(
        DOMPiecesCase{"MessageAdded", {"1:a", "2:b"}, {"1:a", "2:b", "3:c"}, "%1", "m-1 m-2"},
        DOMPiecesCase{
            "MessageRemovedInTheMiddle", {"1:a", "2:b", "3:c"}, {"1:a", "3:c"}, "%1", "m-1 m-3"},
        DOMPiecesCase{"MessageChangedInPlace",
                      {"1:a", "2:b <b>old</b>"},
                      {"1:a", "2:b <i>new</i> edited"},
                      "%1",
                      "m-1 m-2"},
        DOMPiecesCase{"OldestLeavesAsANewOneArrives",
                      {"1:a", "2:b", "3:c"},
                      {"2:b", "3:c", "4:d"},
                      "%1",
                      "m-2 m-3"},
        DOMPiecesCase{"OlderMessagesAbove", {"5:e"}, {"3:c", "4:d", "5:e"}, "%1", "m-5"},
        DOMPiecesCase{"EveryMessageReplaced", {"1:a", "2:b"}, {"7:g", "8:h"}, "%1", ""},
        DOMPiecesCase{"IntoAnEmptyChat", {}, {"1:a", "2:b"}, "%1", ""},
        DOMPiecesCase{"WhatIsWrittenBesideAMessageGoesWithIt",
                      {"1:a|", "2:b|"},
                      {"2:B|", "3:c|"},
                      "%1",
                      "m-2"},
        // The page's own markup (a header it moved in, a separator, a menu after the messages)
        // keeps its place around and between the messages.
        DOMPiecesCase{"ThePagesOwnMarkupKeepsItsPlace",
                      {"2:b", "3:c"},
                      {"1:a", "2:b", "3:c", "4:d"},
                      "<div id='Header'>h</div><hr>%1<div id='menu'>menu</div>",
                      "Header m-2 m-3 menu"},
        DOMPiecesCase{"IdsThatNeedEscaping", {"1:a"}, {"1:a", "a\"b'<&:b"}, "%1", "m-1"}),
    [](const testing::TestParamInfo<DOMPiecesCase> &param) { return param.param.name; });

// A new message costs one message: what goes to the page for it carries none of those shown,
// however many; a piece that moved sends the whole container, and one the page does not hold
// fails the update.
TEST(TranscriptDOMUpdate, PiecesCarryWhatChangedAloneAndFailWhereThePageDiffers) {
  QStringList thousand;
  for (int index = 0; index < 1000; ++index)
    thousand << QStringLiteral("%1:message number %1 of a long chat").arg(index);
  const QList<TranscriptPagePiece> shown = domUpdatePieces(thousand);
  const QList<TranscriptPagePiece> wanted =
      shown + domUpdatePieces({QStringLiteral("new:the newest")});
  const std::optional<QString> script =
      TranscriptDOMUpdate::piecesScript(shown, wanted, std::nullopt, false);
  ASSERT_TRUE(script);
  const QString empty = *TranscriptDOMUpdate::piecesScript(shown, shown, std::nullopt, false);
  // The new piece, and the one it follows as it was written (to find where it ends), with their
  // names: not the thousand pieces shown.
  const qsizetype names = 200;
  EXPECT_LT(script->size() - empty.size(),
            wanted.last().html.size() + shown.last().html.size() + names);

  EXPECT_FALSE(TranscriptDOMUpdate::piecesScript(
      domUpdatePieces({"1:a", "2:b"}), domUpdatePieces({"2:b", "1:a"}), std::nullopt, false));

  TranscriptPageFixture page;
  ASSERT_TRUE(page.load("<div id='transcript'><p id='m-1'>a</p></div>"));
  EXPECT_EQ(page.harness.run(QStringLiteral("try {\n%1\n} catch (error) { 'failed: ' + "
                                            "error.message }")
                                 .arg(*TranscriptDOMUpdate::piecesScript(domUpdatePieces({"9:z"}),
                                                                         {}, std::nullopt, false))),
            "failed: Missing message 9");
}

// Update after update, the count the page gives is of the messages the container holds, those
// nested in a run among them, though it is kept as they come and go rather than counted anew.
TEST(TranscriptDOMUpdate, PiecesCountTheMessagesAsTheyComeAndGo) {
  const QList<QStringList> steps = {
      {"1:a", "2:b"},
      {"1:a", "2:b", "3:c"},
      {"1:a", "2:b", "3:c <span id='m-4'>d</span>"},
      {"2:b", "3:c <span id='m-4'>d</span> <span id='m-5'>e</span>", "6:f|"},
      {"2:b", "6:f|", "7:g"},
      {},
  };
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load("<div id='transcript'>" +
                        TranscriptDOMUpdate::joinedPieces(domUpdatePieces(steps.first())) +
                        "</div>"));
  for (qsizetype step = 1; step < steps.size(); ++step) {
    SCOPED_TRACE(step);
    const std::optional<QString> script = TranscriptDOMUpdate::piecesScript(
        domUpdatePieces(steps[step - 1]), domUpdatePieces(steps[step]), std::nullopt, false);
    ASSERT_TRUE(script);
    const QVariant counted = page.harness.run(*script);
    EXPECT_EQ(counted,
              page.harness.run("document.querySelectorAll('#transcript [id^=\"m-\"]').length"));
  }
  EXPECT_EQ(page.harness.run("document.querySelectorAll('#transcript [id^=\"m-\"]').length"), 0);
}

TEST(TranscriptDOMUpdate, ReactionBadgesAsEveryPageWritesThem) {
  const Message message = domUpdateMessage(
      "7", {{"👍", 1, false}, {"🔥", 0, true}, {"❤️", 3, true}, {"😁", -1, false}});
  EXPECT_EQ(TranscriptReactions::badges(message),
            "<span class=\"quorvex-reactions\" role=\"group\" aria-label=\"Message reactions\">"
            "<button type=\"button\" class=\"quorvex-reaction\" data-reaction=\"👍\" "
            "data-message-id=\"7\" aria-pressed=\"false\" title=\"React with 👍\">👍</button>"
            "<button type=\"button\" class=\"quorvex-reaction\" data-reaction=\"❤️\" "
            "data-message-id=\"7\" aria-pressed=\"true\" title=\"Remove ❤️ reaction\">❤️ "
            "<span>3</span></button></span>");
  EXPECT_EQ(TranscriptReactions::badges(domUpdateMessage("7", {{"🔥", 0, true}})), "");
  EXPECT_EQ(TranscriptReactions::badges(domUpdateMessage("7")), "");
}

TEST(TranscriptDOMUpdate, MissingContainerFailsAndAPageWithoutScrollKeeperGetsOne) {
  WebPageHarness harness;
  ASSERT_TRUE(harness.loadHtml("<html><head></head><body><div id='Chat'><p id='m-1'>a</p>"
                               "</div></body></html>"));
  EXPECT_EQ(harness.run("typeof window.quorvexScroll").toString(), "undefined");

  // "Chat" stands in for a missing "transcript" on either side.
  EXPECT_EQ(domUpdateRunForPage(harness, "<html><body><div id='Chat'><p id='m-1'>a</p>"
                                         "<p id='m-2'>b</p></div></body></html>"),
            2);
  EXPECT_EQ(harness.run("typeof window.quorvexScroll").toString(), "object");

  EXPECT_EQ(domUpdateRunForPage(harness, "<html><body><p id='m-1'>x</p></body></html>"),
            "failed: Missing transcript container");
  ASSERT_TRUE(harness.loadHtml("<html><head></head><body><p id='m-1'>a</p></body></html>"));
  EXPECT_EQ(domUpdateApply(harness, "<p id='m-1'>b</p>"), "failed: Missing transcript container");
  EXPECT_EQ(harness.run("document.getElementById('m-1').textContent").toString(), "a");
}

namespace {

struct DOMScrollCase {
  const char *name;
  // Where the reader is before the update, as the root's scroll top (300 is the bottom).
  int scrollTop;
  QStringList messagesAfter;
  std::optional<QString> searchID;
  bool force;
  // Holds in the page after the update.
  const char *expectation;
};

void PrintTo(const DOMScrollCase &value, std::ostream *out) {
  *out << value.name;
}

QString domUpdateMessages(const QStringList &ids) {
  QString html;
  for (const QString &id : ids)
    html += QStringLiteral("<div id='m-%1' style='height:100px'>%1</div>").arg(id);
  return html;
}

const QStringList domUpdateSix{"1", "2", "3", "4", "5", "6"};
const QStringList domUpdateSeven = domUpdateSix + QStringList{"7"};

} // namespace

class TranscriptDOMUpdateScroll : public testing::TestWithParam<DOMScrollCase> {};

TEST_P(TranscriptDOMUpdateScroll, DecidesWhereTheViewGoes) {
  const DOMScrollCase &scroll = GetParam();
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load("<div id='transcript'>" + domUpdateMessages(domUpdateSix) + "</div>",
                        "<style>body{margin:0}</style>"));
  page.harness.run(
      QStringLiteral("document.scrollingElement.scrollTop = %1").arg(scroll.scrollTop));
  page.harness.waitFor("false", 200);

  EXPECT_EQ(domUpdateApply(page.harness, domUpdateMessages(scroll.messagesAfter), scroll.searchID,
                           scroll.force),
            scroll.messagesAfter.size());
  EXPECT_TRUE(page.harness.waitFor(scroll.expectation))
      << page.harness.run("document.scrollingElement.scrollTop").toInt();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptDOMUpdateScroll,
    testing::Values(
        DOMScrollCase{"NearTheBottomFollows", 270, domUpdateSeven, std::nullopt, false,
                      "document.scrollingElement.scrollTop === 400"},
        DOMScrollCase{"ScrolledUpStays", 100, domUpdateSeven, std::nullopt, false,
                      "document.scrollingElement.scrollTop === 100"},
        DOMScrollCase{"ForcedGoesToTheBottom", 100, domUpdateSeven, std::nullopt, true,
                      "document.scrollingElement.scrollTop === 400"},
        DOMScrollCase{"OlderAboveKeepTheFirstVisibleMessageInPlace", 150,
                      QStringList{"a", "b"} + domUpdateSix, std::nullopt, false,
                      "document.getElementById('m-2').getBoundingClientRect().top === -50"},
        DOMScrollCase{"SearchMatchIsCentred", 300, domUpdateSix, QStringLiteral("2"), false,
                      "document.getElementById('m-2').getBoundingClientRect().top === 100"},
        DOMScrollCase{"EmptySearchIdIsNoMatch", 300, domUpdateSeven, QString(), false,
                      "document.scrollingElement.scrollTop === 400"}),
    [](const testing::TestParamInfo<DOMScrollCase> &param) { return param.param.name; });

namespace {

struct HostileCase {
  const char *name;
  QString text;
};

void PrintTo(const HostileCase &value, std::ostream *out) {
  *out << value.name;
}

} // namespace

class TranscriptHostileValues : public testing::TestWithParam<HostileCase> {};

// Message ids, texts, emoji and search ids arrive from the network: whatever they hold, they
// stay data in the markup, the update script and the bridge messages.
TEST_P(TranscriptHostileValues, CannotBreakOutOfTheirContext) {
  const QString hostile = GetParam().text;
  TranscriptPageFixture page;
  ASSERT_TRUE(page.load("<div id='transcript'></div>"));
  const QString message = QStringLiteral("<p id='m-%1'>%2%3</p>")
                              .arg(HtmlEscaping::html(hostile), HtmlEscaping::html(hostile),
                                   domUpdateBadges(hostile, {{hostile, 2, false}}));

  EXPECT_EQ(domUpdateApply(page.harness, message, hostile), 1);
  EXPECT_EQ(page.harness
                .run("document.getElementById('transcript').firstChild.firstChild"
                     ".nodeValue")
                .toString(),
            hostile);
  EXPECT_EQ(page.harness.run("document.getElementById('transcript').firstChild.id").toString(),
            "m-" + hostile);
  EXPECT_EQ(page.harness.run("document.querySelectorAll('#transcript *').length").toInt(), 4);
  page.readerClick("[data-reaction]");
  EXPECT_EQ(page.harness
                .run("(() => { const post = window.webkit.messageHandlers.pulse.posts[0];"
                     " return [post.action, post.id, post.emoji]; })()")
                .toStringList(),
            QStringList({"react", hostile, hostile}));
  EXPECT_EQ(page.harness.run("typeof window.pwned").toString(), "undefined");
}

INSTANTIATE_TEST_SUITE_P(
    Values, TranscriptHostileValues,
    testing::Values(HostileCase{"ScriptEnd", "</script><script>window.pwned=1</script>"},
                    HostileCase{"DoubleQuote", "\"});window.pwned=1;({\""},
                    HostileCase{"SingleQuote", "');window.pwned=1;('"},
                    HostileCase{"Backslash", "\\\"});window.pwned=1;//"},
                    HostileCase{"TemplateLiteral", "${window.pwned=1}`"},
                    HostileCase{"LineSeparators", QString::fromUtf16(u"a\u2028b\u2029c\nd")},
                    HostileCase{"AttributeEnd", "\"><img src=x onerror=\"window.pwned=1\">"},
                    HostileCase{"ApostropheAttributeEnd", "'><img src=x onerror='window.pwned=1'>"},
                    HostileCase{"Entities", "&amp;&lt;&#39;"},
                    HostileCase{"ArgumentMarkers", "%1%2%3"},
                    HostileCase{"PayloadMarker", "__QUORVEX_UPDATE_PAYLOAD__"}),
    [](const testing::TestParamInfo<HostileCase> &param) { return param.param.name; });

TEST(TranscriptDOMUpdate, FollowsOnlyANewlySentSticker) {
  const auto message = [](const QString &id, bool outgoing,
                          MessageMediaKind kind = MessageMediaKind::sticker) {
    Message value;
    value.id = id;
    value.isOutgoing = outgoing;
    value.mediaKind = kind;
    return value;
  };
  const Message one = message("1", false, MessageMediaKind::photo);
  const Message two = message("2", true, MessageMediaKind::photo);
  const struct {
    const char *name;
    QList<Message> previous;
    QList<Message> current;
    bool follows;
  } cases[] = {
      {"unchanged", {one, two, message("s", true)}, {one, two, message("s", true)}, false},
      {"outgoing sticker at the end", {one, two}, {one, two, message("s", true)}, true},
      {"incoming sticker", {one, two}, {one, two, message("s", false)}, false},
      {"outgoing photo",
       {one, two},
       {one, two, message("p", true, MessageMediaKind::photo)},
       false},
      {"first render", {}, {one, message("s", true)}, true},
      {"sticker above the last known message", {one, two}, {one, message("s", true), two}, false},
      {"known sticker moved to the end",
       {message("s", true), one},
       {one, message("s", true)},
       false},
      {"nothing known any more", {one}, {message("s", true), two}, true},
  };
  for (const auto &sticker : cases) {
    EXPECT_EQ(TranscriptDOMUpdate::shouldFollowSentSticker(sticker.previous, sticker.current),
              sticker.follows)
        << sticker.name;
  }
}
