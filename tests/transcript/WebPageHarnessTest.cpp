#include "support/transcript/WebPageHarness.h"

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
