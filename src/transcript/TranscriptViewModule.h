#pragma once

#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <optional>

class TranscriptViewFactory;

// Finds the transcript views: linked in (tests, benchmarks), or the module beside the app's
// private libraries, loaded on the first call. The web engine and its OpenGL stack come only
// with the module, so a process that shows no transcript carries neither. Before loading it, the
// OpenGL context every web view shares is made, as the application would have made it had the
// web engine been linked in (see TranscriptRendering).
class TranscriptViewModule {
public:
  static constexpr auto fileName = "quorvex5-transcript-web.so";

  // Looks for the module in folders, in order.
  explicit TranscriptViewModule(QStringList folders)
      : TranscriptViewModule(std::move(folders), false) {}

  // The app's own: the views linked in, else the module in the private library folder
  // (AppPaths::privateLibraries()).
  static TranscriptViewModule &shared();

  // The factory, or nullptr when neither a linked-in one nor a loadable module was found.
  TranscriptViewFactory *factory();
  // Whether factory() was asked already (the module is loaded then, or known to be missing).
  bool looked() const { return looked_; }
  // Why factory() gave none, for the reader.
  const QString &error() const { return error_; }

private:
  TranscriptViewModule(QStringList folders, bool takesLinkedIn);
  static TranscriptViewFactory *linkedIn();
  std::optional<QString> findModule() const;
  TranscriptViewFactory *load(const QString &path);

  QStringList folders_;
  bool takesLinkedIn_;
  QPluginLoader loader_;
  TranscriptViewFactory *factory_ = nullptr;
  // Looked once: a module that failed is not tried again on every change.
  bool looked_ = false;
  QString error_;
};
