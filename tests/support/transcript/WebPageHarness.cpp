/*
 * Turns the web engine's asynchronous loading and scripting into calls that return a result. Files
 * put in memory are answered by a scheme handler on the harness's own profile, and local event
 * loops run until the page answers or a timer ends them. Waiting this way keeps events flowing, so
 * other handlers of the test can run inside these calls.
 */
#include "support/transcript/WebPageHarness.h"

#include "platform/MediaScheme.h"
#include "transcript/TranscriptRendering.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// The scheme must be known before the QApplication exists, and the web engine wants its GL
// contexts shared: both before the test main makes the application, as is the drawing.
void quorvexTestBeforeApplication() {
  TranscriptRendering::decideAtStart(0, nullptr);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  MediaScheme::registerScheme();
}

// Looks files up by the URL's path alone, so the host and any query make no difference. An unknown
// path fails the request as not found.
class WebPageHarness::MemoryHandler : public QWebEngineUrlSchemeHandler {
public:
  struct File {
    QByteArray body;
    QByteArray mimeType;
  };
  QHash<QString, File> files;

  void requestStarted(QWebEngineUrlRequestJob *job) override {
    const auto found = files.constFind(job->requestUrl().path());
    if (found == files.constEnd()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // The job is the buffer's parent, so the body stays readable while the reply is under way and
    // is freed with the job.
    auto *buffer = new QBuffer(job);
    buffer->setData(found->body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(found->mimeType, buffer);
  }
};

WebPageHarness::WebPageHarness()
    : profile_(std::make_unique<QWebEngineProfile>()), memory_(std::make_unique<MemoryHandler>()) {
  profile_->installUrlSchemeHandler(MediaScheme::name, memory_.get());
  page_ = std::make_unique<QWebEnginePage>(profile_.get());
}

WebPageHarness::~WebPageHarness() {
  // The page must go before its profile.
  page_.reset();
}

QUrl WebPageHarness::pageUrl() {
  return QUrl(QStringLiteral("%1://test/page.html").arg(QLatin1String(MediaScheme::name)));
}

void WebPageHarness::serve(const QString &path, const QByteArray &body,
                           const QByteArray &mimeType) {
  // "a.png" and "/a.png" become the same key, matching the leading slash of a URL path. Serving a
  // path again replaces its earlier body.
  memory_->files.insert(path.startsWith(u'/') ? path : u'/' + path, {body, mimeType});
}

bool WebPageHarness::loadHtml(const QString &html, int timeoutMs) {
  serve(pageUrl().path(), html.toUtf8(), QByteArrayLiteral("text/html; charset=utf-8"));
  return loadUrl(pageUrl(), timeoutMs);
}

void WebPageHarness::installHandler(QWebEngineUrlSchemeHandler *handler) {
  // The profile holds one handler per scheme, so the old one must go before the new one is
  // installed. From then on files added with serve() are out of the page's reach.
  profile_->removeUrlScheme(MediaScheme::name);
  profile_->installUrlSchemeHandler(MediaScheme::name, handler);
}

bool WebPageHarness::loadUrl(const QUrl &url, int timeoutMs) {
  QEventLoop loop;
  // Empty until loadFinished arrives, which keeps a timeout apart from a load that failed, though
  // both return false.
  std::optional<bool> loaded;
  const auto connection =
      QObject::connect(page_.get(), &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
        loaded = ok;
        loop.quit();
      });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  page_->load(url);
  // A signal that came during load() has already called quit, which does nothing to a loop not yet
  // running; entering it then would wait out the whole timeout.
  if (!loaded)
    loop.exec();
  QObject::disconnect(connection);
  return loaded.value_or(false);
}

QVariant runInPage(QWebEnginePage &page, const QString &script, quint32 world, int timeoutMs) {
  // The page may answer after the wait gave up (or only as it goes, with an invalid value): the
  // answer's place outlives this frame, and the loop it would end is forgotten first.
  struct Answer {
    std::optional<QVariant> value;
    QEventLoop *waiting = nullptr;
  };
  const auto answer = std::make_shared<Answer>();
  QEventLoop loop;
  answer->waiting = &loop;
  page.runJavaScript(script, world, [answer](const QVariant &value) {
    answer->value = value;
    if (answer->waiting)
      answer->waiting->quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  if (!answer->value)
    loop.exec();
  answer->waiting = nullptr;
  if (!answer->value) {
    // Fails the check without ending the test, so the caller goes on with an invalid value, which
    // toBool() reads as false.
    ADD_FAILURE() << "The page gave no answer within " << timeoutMs
                  << " ms to: " << script.left(200).toStdString();
    return {};
  }
  return *answer->value;
}

QVariant WebPageHarness::run(const QString &script, int timeoutMs) {
  return runInPage(*page_, script, QWebEngineScript::MainWorld, timeoutMs);
}

bool WebPageHarness::waitFor(const QString &condition, int timeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  // The limit is checked between runs, so a script already under way finishes first. With a
  // timeout of 0 the condition is not tried.
  while (elapsed.elapsed() < timeoutMs) {
    if (run(condition).toBool())
      return true;
    QEventLoop pause;
    QTimer::singleShot(20, &pause, &QEventLoop::quit);
    pause.exec();
  }
  return false;
}
