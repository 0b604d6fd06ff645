#include "support/transcript/WebPageHarness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

// The harness itself: a page served through the scheme runs its script and is read back.
TEST(WebPageHarness, ServesAPageThroughTheSchemeAndRunsScripts) {
  WebPageHarness harness;
  harness.serve("style.css", "#x { color: rgb(1, 2, 3); }", "text/css");
  ASSERT_TRUE(harness.loadHtml("<html><head><link rel='stylesheet' href='style.css'></head>"
                               "<body><p id='x'>hello</p><script>document.getElementById('x')"
                               ".dataset.ran = 'yes';</script></body></html>"));
  EXPECT_EQ(harness.run("document.getElementById('x').textContent").toString(), "hello");
  EXPECT_EQ(harness.run("document.getElementById('x').dataset.ran").toString(), "yes");
  EXPECT_TRUE(harness.waitFor("getComputedStyle(document.getElementById('x')).color === "
                              "'rgb(1, 2, 3)'"));
}

// A page that answers too late fails the check that waited for it, and its late answer lands
// nowhere: the test goes on with the next script.
TEST(WebPageHarness, AnAnswerPastTheWaitFailsTheCheckAndIsDropped) {
  WebPageHarness harness;
  ASSERT_TRUE(harness.loadHtml("<html><body></body></html>"));
  EXPECT_NONFATAL_FAILURE(
      EXPECT_FALSE(
          harness.run("const end = Date.now() + 1000; while (Date.now() < end) {} 'late'", 100)
              .isValid()),
      "gave no answer");
  EXPECT_EQ(harness.run("'next'").toString(), "next");
}
