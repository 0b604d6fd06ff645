#include "TranscriptPageFixture.h"

#include "core/HtmlEscaping.h"
#include "transcript/TranscriptScripts.h"

#include <gtest/gtest.h>

TranscriptPageFixture::TranscriptPageFixture(int width, int height) {
  view.setPage(&harness.page());
  view.resize(width, height);
  view.show();
}

bool TranscriptPageFixture::load(const QString &body, const QString &headExtra) {
  const QString page = QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><script>"
                                      "window.webkit = {messageHandlers: {pulse: {posts: [],"
                                      " postMessage(message) { this.posts.push(message); }}}};"
                                      "</script>%1</head><body>%2</body></html>")
                           .arg(headExtra, body);
  if (!harness.loadHtml(page))
    return false;
  for (const QString *script :
       {&TranscriptScripts::documentLink(), &TranscriptScripts::scrollKeeper(),
        &TranscriptScripts::reactions()})
    harness.run(*script);
  return harness.run(QStringLiteral("typeof window.quorvexScroll")).toString() == "object";
}

QString TranscriptPageFixture::posts() {
  return harness.run(QStringLiteral("JSON.stringify(window.webkit.messageHandlers.pulse.posts)"))
      .toString();
}

bool TranscriptPageFixture::click(const QString &selector, bool ctrlKey) {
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
