#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <optional>

// Decides which requests a transcript page may make. An installed message style runs its own
// scripts in the page, and the engine's file access cannot be limited to one folder; so file
// access and remote access are off for transcript pages, and every request is checked here:
// data URLs and the "quorvex-media" scheme (whose handler serves only what the page was given)
// pass, and so do file URLs inside the folder of the message style being shown. Everything else
// (the network, other files, other schemes) is refused.
class TranscriptRequestFilter : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
public:
  explicit TranscriptRequestFilter(QObject *parent = nullptr);

  // The folder of the installed style whose page is shown; none for the built-in page.
  void setStyleFolder(const std::optional<QString> &folder) { styleFolder_ = folder; }
  const std::optional<QString> &styleFolder() const { return styleFolder_; }

  // The file of the page being shown: loaded as the main frame's document and never read by the
  // page itself (a frame, a fetch), which would learn the mark its document ends with.
  void setPageFile(const std::optional<QString> &path) { pageFile_ = path; }

  // Whether a page showing the style in styleFolder (none: the built-in page) may request url.
  static bool permits(const QUrl &url, const std::optional<QString> &styleFolder);

  // Whether a page may load url as a style sheet: a data URL, or a sheet ("*.css") of the
  // "quorvex-media" scheme, whose handler serves it flattened within the style's bounds. Any other
  // file the page could make the engine read as a sheet would bring imports the engine resolves
  // itself.
  static bool permitsSheet(const QUrl &url);

  void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
  std::optional<QString> styleFolder_;
  std::optional<QString> pageFile_;
};
