/*
 * Loads a test page into a visible web view, then lets tests click in it and read what it posted.
 * Loading must come first, since it installs the message recorder and the click list that the
 * other methods read. One kind of click is dispatched by script and answers at once; the other
 * goes through the view as mouse input and has to be waited for.
 */
#include "TranscriptPageFixture.h"

#include "core/HtmlEscaping.h"
#include "support/transcript/ReaderMouse.h"
#include "transcript/TranscriptScripts.h"

#include <gtest/gtest.h>

TranscriptPageFixture::TranscriptPageFixture(int width, int height) {
  // The view only borrows the page; harness is declared before view, so the view is destroyed
  // first.
  view.setPage(&harness.page());
  view.resize(width, height);
  view.show();
}

// The recorder precedes headExtra, so scripts there can already post. Both texts go in with one
// arg call, which leaves a "%1" inside body as it is.
bool TranscriptPageFixture::load(const QString &body, const QString &headExtra) {
  // Every click is kept, first thing, to tell afterwards what became of it.
  const QString page = QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><script>"
                                      "window.webkit = {messageHandlers: {pulse: {posts: [],"
                                      " postMessage(message) { this.posts.push(message); }}}};"
                                      " window.quorvexTestClicks = []; addEventListener('click',"
                                      " (event) => quorvexTestClicks.push(event), true);"
                                      "</script>%1</head><body>%2</body></html>")
                           .arg(headExtra, body);
  if (!harness.loadHtml(page))
    return false;
  for (const QString *script :
       {&TranscriptScripts::documentLink(), &TranscriptScripts::scrollKeeper(),
        &TranscriptScripts::reactions()})
    harness.run(*script);
  // Answers true only if the page scripts left their scroll object behind, so a load whose scripts
  // failed to set it up counts as failed.
  return harness.run(QStringLiteral("typeof window.quorvexScroll")).toString() == "object";
}

QString TranscriptPageFixture::posts() {
  return harness.run(QStringLiteral("JSON.stringify(window.webkit.messageHandlers.pulse.posts)"))
      .toString();
}

bool TranscriptPageFixture::click(const QString &selector, bool ctrlKey) {
  // dispatchEvent returns false when a listener prevented the default, which is the answer wanted.
  // The selector's placeholder has no quotes around it, as scriptString supplies the whole
  // literal.
  return harness
      .run(QStringLiteral("(() => { const element = document.querySelector(%1);"
                          " const bounds = element.getBoundingClientRect();"
                          " return element.dispatchEvent(new MouseEvent('click', {bubbles: true,"
                          " cancelable: true, ctrlKey: %2, clientX: bounds.left + bounds.width / 2,"
                          " clientY: bounds.top + bounds.height / 2})); })()")
               .arg(HtmlEscaping::scriptString(selector),
                    ctrlKey ? QStringLiteral("true") : QStringLiteral("false")))
      .toBool();
}

bool TranscriptPageFixture::readerClick(const QString &selector, bool ctrlKey) {
  const std::optional<QPoint> at = ReaderMouse::centre(view, selector);
  if (!at) {
    ADD_FAILURE() << "nothing to click in view at " << selector.toStdString();
    return false;
  }
  // The count before the click is also the index the new click will get: with two kept, it waits
  // for a third and reads entry 2.
  const int before = harness.run(QStringLiteral("quorvexTestClicks.length")).toInt();
  ReaderMouse::click(view, *at, Qt::LeftButton, ctrlKey ? Qt::ControlModifier : Qt::NoModifier);
  if (!harness.waitFor(QStringLiteral("quorvexTestClicks.length > %1").arg(before))) {
    ADD_FAILURE() << "the click at " << selector.toStdString() << " did not arrive";
    return false;
  }
  // Read only now because the listener keeps the event before other handlers have had their chance
  // to prevent it.
  return !harness.run(QStringLiteral("quorvexTestClicks[%1].defaultPrevented").arg(before))
              .toBool();
}
