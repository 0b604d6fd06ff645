#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;

// Runs script in a world of page (QWebEngineScript's world ids; the page's own world unless
// given) and waits for its result. A page that does not answer in time fails the test's check
// and gives an invalid value; its late answer is dropped.
QVariant runInPage(QWebEnginePage &page, const QString &script, quint32 world = 0,
                   int timeoutMs = 5000);

// A real web page for tests: an off-the-record profile of its own, one page, and a way to load
// HTML through the "quorvex-media" scheme and to run scripts in it synchronously.
//
//   WebPageHarness harness;
//   ASSERT_TRUE(harness.loadHtml("<html><head></head><body>…</body></html>"));
//   harness.run("document.getElementById('x').textContent").toString();
//
// loadHtml serves the HTML (and any files added with serve()) through a small in-memory handler
// of the tests' own. A test of the application's own scheme handler installs it instead with
// installHandler() and loads its URLs with loadUrl().
class WebPageHarness {
public:
  WebPageHarness();
  ~WebPageHarness();
  WebPageHarness(const WebPageHarness &) = delete;
  WebPageHarness &operator=(const WebPageHarness &) = delete;

  // The URL under which loadHtml serves its page.
  static QUrl pageUrl();

  // Serves body under quorvex-media://test/<path> with the MIME type (in-memory handler only).
  void serve(const QString &path, const QByteArray &body, const QByteArray &mimeType);
  // Serves html as the page and loads it; false when loading failed or timed out.
  bool loadHtml(const QString &html, int timeoutMs = 15000);
  // Replaces the in-memory handler by the given one (owned by the caller, outliving the harness).
  void installHandler(QWebEngineUrlSchemeHandler *handler);
  bool loadUrl(const QUrl &url, int timeoutMs = 15000);

  // Runs script in the page's main world and waits for its result (runInPage).
  QVariant run(const QString &script, int timeoutMs = 5000);
  // Runs the event loop until the script yields true, or the time passes.
  bool waitFor(const QString &condition, int timeoutMs = 5000);

  QWebEnginePage &page() { return *page_; }
  QWebEngineProfile &profile() { return *profile_; }

private:
  class MemoryHandler;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<MemoryHandler> memory_;
  std::unique_ptr<QWebEnginePage> page_;
};
