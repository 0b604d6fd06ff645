#include "transcript/DrawnMessageText.h"
#include "transcript/AdiumMessageStyleTemplates.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/SmileyRenderer.h"
#include "transcript/TranscriptLinkDetector.h"
#include "transcript/TranscriptReply.h"

#include "support/MainThreadTurns.h"
#include "transcript/EmoticonPackManager.h"

#include <gtest/gtest.h>

namespace {

constexpr qsizetype limit = DrawnMessageText::drawnLimit;

QString drawnTextRepeated(const QString &piece, qsizetype length) {
  QString text;
  while (text.size() < length)
    text += piece;
  text.truncate(length);
  return text;
}

} // namespace

// A text within the limit is drawn whole; a longer one up to where a line or a word ends near
// the limit, else up to the last whole character (an emoji sequence is never cut), and the
// characters left out are counted as characters, an emoji once.
TEST(DrawnMessageText, ALongTextIsCutWhereALineOrWordEnds) {
  const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  struct Case {
    const char *name;
    QString text;
    QString drawn;
    qsizetype leftOut;
  };
  const Case cases[] = {
      {"short", "a short text", "a short text", 0},
      {"just at the limit", QString(limit, u'x'), QString(limit, u'x'), 0},
      {"a line ends near the limit", QString(limit - 100, u'x') + u'\n' + QString(500, u'y'),
       QString(limit - 100, u'x'), 501},
      {"a word ends near the limit", QString(limit - 50, u'x') + u' ' + QString(500, u'y'),
       QString(limit - 50, u'x'), 501},
      {"no end near the limit", QString(limit + 10, u'x'), QString(limit, u'x'), 10},
      {"an emoji sequence across the limit", QString(limit - 3, u'x') + family + QString(5, u'z'),
       QString(limit - 3, u'x'), 5 + 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DrawnMessageText::Part part = DrawnMessageText::of(c.text);
    EXPECT_EQ(part.drawn, c.drawn);
    EXPECT_EQ(part.leftOut, c.leftOut);
    EXPECT_EQ(DrawnMessageText::noticeHTML(part).isEmpty(), c.leftOut == 0);
  }
  EXPECT_EQ(DrawnMessageText::notice(5'380'000),
            "This message is too long to show in full: 5,380,000 more characters are not shown.");
  EXPECT_EQ(DrawnMessageText::notice(1),
            "This message is too long to show in full: 1 more character is not shown.");
}

// A message of megabytes, from a stranger as much as one's own: the built-in page, an installed
// style's message and a reply quoting it draw its start and the notice, and leave the message
// whole.
TEST(DrawnMessageText, PagesDrawTheStartOfAHugeMessage) {
  Message message;
  message.id = "huge";
  message.sender.name = "stranger@example.net";
  message.text = drawnTextRepeated("words :) and https://example.org/x\n", 5'400'000);
  const QString whole = message.text;
  Message replying;
  replying.id = "reply";
  replying.reply = MessageReply{"stranger", message.text};
  Chat chat;
  chat.id = "jabber:me@example.org:stranger@example.net";
  chat.messages = {message, replying};

  const QString notice = DrawnMessageText::notice(DrawnMessageText::of(message.text).leftOut);
  BuiltInTranscriptPageRequest request;
  request.chat = chat;
  const QString page = BuiltInTranscriptPageWriter(request).page().html;
  EXPECT_LT(page.size(), 20 * limit);
  EXPECT_TRUE(page.contains("\U0001F642</span> and <a href='https://example.org/x'>"));
  EXPECT_EQ(page.count(notice), 2);
  const QString installed = AdiumMessageStyleTemplates::messageHTML(message);
  EXPECT_LT(installed.size(), 10 * limit);
  EXPECT_TRUE(installed.contains(notice));
  EXPECT_LT(TranscriptReply::html(replying).size(), 10 * limit);
  EXPECT_EQ(chat.messages.first().text, whole);
}

// Hostile texts within the drawn part: a link followed by closing brackets that it never opened,
// and emoticons among many code spans, cost their length, not its square.
TEST(DrawnMessageText, LinksAndEmoticonsOfALongTextCostItsLength) {
  const QString brackets = "see https://example.org/" + QString(200'000, u')');
  testsupport::threadWorkNs();
  qint64 before = testsupport::threadWorkNs();
  const QList<TranscriptLinkDetector::Link> links = TranscriptLinkDetector::links(brackets);
  qint64 spentMs = (testsupport::threadWorkNs() - before) / 1'000'000;
  ASSERT_EQ(links.size(), 1);
  EXPECT_EQ(links.first().length, qsizetype(QStringLiteral("https://example.org/").size()));
  EXPECT_LT(spentMs, 1000);

  const QString spans = drawnTextRepeated("`a` :) ", 560'000);
  before = testsupport::threadWorkNs();
  const QString html = SmileyRenderer::html(spans, EmoticonPackManager::shared(),
                                            [](const QString &text) { return text; });
  spentMs = (testsupport::threadWorkNs() - before) / 1'000'000;
  EXPECT_TRUE(html.startsWith("`a` \U0001F642 `a`"));
  EXPECT_LT(spentMs, 1000);
}
