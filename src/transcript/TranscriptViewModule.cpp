#include "transcript/TranscriptViewModule.h"

#include "platform/AppPaths.h"
#include "transcript/TranscriptRendering.h"
#include "transcript/TranscriptViewFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QOpenGLContext>

// QtGui's own setter of the context QOpenGLContext::globalShareContext() returns; the
// application calls it while it is made when Qt::AA_ShareOpenGLContexts is set by then.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

// What QGuiApplication does at its start under Qt::AA_ShareOpenGLContexts, done when the first
// web view is about to be made: the web engine draws in contexts shared with this one, and
// widgets made from now on share theirs with it too. Views that draw in software never draw in
// it: the engine still reads its format as it starts, but no OpenGL driver is loaded for it.
void makeSharedOpenGLContext() {
  if (QOpenGLContext::globalShareContext())
    return;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  auto *context = new QOpenGLContext(QCoreApplication::instance());
  if (TranscriptRendering::mode() == TranscriptRendering::Mode::openGL)
    context->create();
  qt_gl_set_global_share_context(context);
}

} // namespace

TranscriptViewModule::TranscriptViewModule(QStringList folders, bool takesLinkedIn)
    : folders_(std::move(folders)), takesLinkedIn_(takesLinkedIn) {}

TranscriptViewModule &TranscriptViewModule::shared() {
  static TranscriptViewModule module({AppPaths::privateLibraries()}, true);
  return module;
}

TranscriptViewFactory *TranscriptViewModule::factory() {
  if (factory_ || looked_)
    return factory_;
  looked_ = true;
  if (takesLinkedIn_ && (factory_ = linkedIn()))
    return factory_;
  const std::optional<QString> path = findModule();
  if (!path) {
    error_ = QStringLiteral("The message view module “%1” is not installed in “%2”.")
                 .arg(QLatin1String(fileName), folders_.join(QStringLiteral("”, “")));
    return nullptr;
  }
  factory_ = load(*path);
  return factory_;
}

TranscriptViewFactory *TranscriptViewModule::linkedIn() {
  for (QObject *instance : QPluginLoader::staticInstances()) {
    if (auto *factory = qobject_cast<TranscriptViewFactory *>(instance))
      return factory;
  }
  return nullptr;
}

std::optional<QString> TranscriptViewModule::findModule() const {
  for (const QString &folder : folders_) {
    const QFileInfo file(QDir(folder).filePath(QLatin1String(fileName)));
    if (file.isFile())
      return file.absoluteFilePath();
  }
  return std::nullopt;
}

TranscriptViewFactory *TranscriptViewModule::load(const QString &path) {
  loader_.setFileName(path);
  // Every symbol the module takes from the app is bound now: one missing fails the load here
  // rather than a call later.
  loader_.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  // The module's description is read from the file, which is not loaded unless it is ours.
  const QString iid = loader_.metaData().value(QLatin1String("IID")).toString();
  if (iid != QLatin1String(QuorvexTranscriptViewFactory_iid)) {
    error_ = QStringLiteral("The message view module “%1” could not be loaded: it is not a "
                            "message view module.")
                 .arg(path);
    return nullptr;
  }
  makeSharedOpenGLContext();
  auto *factory = qobject_cast<TranscriptViewFactory *>(loader_.instance());
  if (!factory)
    error_ = QStringLiteral("The message view module “%1” could not be loaded: %2")
                 .arg(path, loader_.errorString());
  return factory;
}
