/*
 * Checks the quote block that TranscriptReply::html builds from a message's reply, first as an
 * exact string and then in a loaded page. The emoticon pack in force decides how a smiley is
 * drawn, and the manager holding it is shared, so each test applies the pack it needs first.
 */
#include "transcript/TranscriptReply.h"
#include "EmoticonPackFixture.h"
#include "core/ChatModel.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/EmoticonPackManager.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace emoticonfixture;

namespace {

// Only the id and the reply are set, so the expected HTML depends on nothing else in the message.
Message transcriptReplyMessage(const QString &author, const QString &text) {
  Message message;
  message.id = QStringLiteral("7");
  message.reply = MessageReply{author, text};
  return message;
}

TEST(TranscriptReply, QuotesTheRepliedMessage) {
  ASSERT_TRUE(EmoticonPackManager::shared().apply("unicode"));
  EXPECT_EQ(TranscriptReply::html(Message{}), "");
  EXPECT_EQ(
      TranscriptReply::html(transcriptReplyMessage("Ann & 'Bob'", "see :) <b>")),
      "<blockquote class='quorvex-reply' aria-label='Quoted message' style='display:block;"
      "margin:6px 0 10px;padding:8px 10px;border:0;border-left:3px solid #7882d8;"
      "border-radius:5px;background:rgba(128,128,128,0.10);color:inherit;text-align:left;"
      "overflow-wrap:anywhere;white-space:normal'>\n"
      "<div style='font-size:0.85em;font-weight:600;margin-bottom:4px'>Ann &amp; &#39;Bob&#39;"
      "</div>\n<div style='white-space:pre-wrap'>\u201Csee <span class=\"quorvex-emoji\">"
      "\U0001F642</span> &lt;b&gt;\u201D</div>\n"
      "</blockquote>");
}

// In a real page: hostile texts stay text, and the chosen pack's image shows.
TEST(TranscriptReply, ShowsInAPageWithThePacksImage) {
  // The pack must lie in the manager's own directory and be reloaded before it can be applied by
  // its folder name.
  EmoticonPackManager &manager = EmoticonPackManager::shared();
  const QString pack = manager.directory() + "/ReplyTest.QuorvexEmojis";
  writePack(pack, {{"smile.png", {":)"}}});
  manager.reload();
  ASSERT_TRUE(manager.apply("ReplyTest.QuorvexEmojis"));

  const QString html = TranscriptReply::html(transcriptReplyMessage(
      "</div></blockquote><script>window.hit=1</script>", "'><img src=x onerror="
                                                          "window.hit=2> :)"));
  WebPageHarness harness;
  const bool loaded = harness.loadHtml("<html><head></head><body>" + html + "</body></html>");
  // The pack is removed and the shared manager reset before the load result is asserted, because a
  // failed ASSERT leaves the test at once. The image is checked afterwards, so it must show
  // without the folder.
  QDir(pack).removeRecursively();
  manager.reload();
  manager.apply("unicode");
  ASSERT_TRUE(loaded);

  EXPECT_EQ(harness.run("document.querySelectorAll('blockquote.quorvex-reply').length").toInt(), 1);
  EXPECT_EQ(
      harness.run("document.querySelector('.quorvex-reply').getAttribute('aria-label')").toString(),
      "Quoted message");
  EXPECT_EQ(harness.run("document.querySelector('.quorvex-reply div').textContent").toString(),
            "</div></blockquote><script>window.hit=1</script>");
  // The smiley is now an image and adds nothing to textContent, so only the space before it
  // remains.
  EXPECT_EQ(
      harness.run("document.querySelector('.quorvex-reply div + div').textContent").toString(),
      "\u201C'><img src=x onerror=window.hit=2> \u201D");
  EXPECT_TRUE(harness.waitFor("(() => { const img = document.querySelector('img.quorvex-emoticon');"
                              " return img && img.complete && img.naturalWidth === 4 &&"
                              " img.alt === ':)'; })()"));
  // One image means the pack's own; the tag written in the reply made none.
  EXPECT_EQ(harness.run("document.images.length").toInt(), 1);
  EXPECT_EQ(harness.run("String(window.hit)").toString(), "undefined");
}

} // namespace
