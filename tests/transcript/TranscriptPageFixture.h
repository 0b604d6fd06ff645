#pragma once

#include "support/transcript/WebPageHarness.h"

#include <QString>
#include <QWebEngineView>

// A transcript page in a real web page: a stand-in "pulse" bridge that records what the page
// posts (the real one comes with the web view), and the page scripts run at document end, as the
// web view runs them (though here in the page's own world, where the tests reach them).
class TranscriptPageFixture {
public:
  // Shown in a view of width x height CSS pixels: a page without one has no viewport to scroll
  // and, being hidden, gets no layout frames for its observers.
  explicit TranscriptPageFixture(int width = 400, int height = 300);

  // Loads a page whose head carries the stand-in bridge and then headExtra, and whose body is
  // body; then runs the page scripts in their order.
  bool load(const QString &body, const QString &headExtra = {});
  // The bridge messages posted so far, as a JSON array.
  QString posts();
  // Dispatches a click at the centre of the element that selector finds, with ctrlKey as given;
  // answers whether the click's default action went ahead. The page's scripts can make no other
  // kind of click, and the page scripts take it for no more than a click the page made.
  bool click(const QString &selector, bool ctrlKey = false);
  // The same click made by the reader: a real mouse click on the view.
  bool readerClick(const QString &selector, bool ctrlKey = false);

  WebPageHarness harness;
  QWebEngineView view;
};
