#include "telegram/TDLibRuntime.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

// Exit handlers run in the reverse order of their registration. TDLib registers its teardown when
// its first client is made, so this one, registered when a runtime is abandoned (a client
// exists by then), runs before it: every handler registered later has run, and the process ends
// here rather than in TDLib's abort.
void leaveBeforeTdlibTeardown(int status, void *) {
  std::fflush(nullptr);
  std::_Exit(status);
}

} // namespace

QString TDLibRuntimeError::description() const {
  switch (kind) {
  case Kind::libraryLoadFailed:
    return QStringLiteral("TDLib could not be loaded: ") + detail;
  case Kind::missingFunction:
    return QStringLiteral("TDLib is missing the required function ") + detail + u'.';
  case Kind::libraryNotBundled:
    break;
  }
  return QStringLiteral("TDLib is not bundled in this build.");
}

std::unique_ptr<TDLibRuntime> TDLibRuntime::open(RuntimeError &error) {
  return open(AppPaths::privateLibraries(), error);
}

std::unique_ptr<TDLibRuntime> TDLibRuntime::open(const QString &folder, RuntimeError &error) {
  if (folder.isEmpty()) {
    error = RuntimeError::libraryNotBundled();
    return nullptr;
  }
  const QString path = QDir(folder).filePath(QLatin1String(libraryFileName));
  if (!QFileInfo::exists(path)) {
    error = RuntimeError::libraryNotBundled();
    return nullptr;
  }
  void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *message = dlerror();
    error = RuntimeError::libraryLoadFailed(
        message ? QString::fromLocal8Bit(message) : QStringLiteral("Unknown dynamic loader error"));
    return nullptr;
  }
  void *entryPoints[std::size(entryPointNames)] = {};
  for (size_t i = 0; i < std::size(entryPointNames); ++i) {
    entryPoints[i] = dlsym(handle, entryPointNames[i]);
    if (!entryPoints[i]) {
      dlclose(handle);
      error = RuntimeError::missingFunction(QLatin1String(entryPointNames[i]));
      return nullptr;
    }
  }
  // TDLib registers process exit handlers inside the library, so unloading it at any point
  // crashes the process at exit. Once it is known to be TDLib, keep it mapped for good: the
  // close on release then only drops our reference.
  if (void *pinned = dlopen(QFile::encodeName(path).constData(),
                            RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD | RTLD_NODELETE)) {
    dlclose(pinned);
  }
  std::unique_ptr<TDLibRuntime> runtime(new TDLibRuntime(
      handle, reinterpret_cast<CreateClientID>(entryPoints[0]),
      reinterpret_cast<Send>(entryPoints[1]), reinterpret_cast<Receive>(entryPoints[2]),
      reinterpret_cast<Execute>(entryPoints[3])));
  runtime->execute(logVerbosityRequest);
  return runtime;
}

TDLibRuntime::TDLibRuntime(void *handle, CreateClientID create, Send sendEntry,
                           Receive receiveEntry, Execute executeEntry)
    : createClientID(create), sendFunction(sendEntry), receive(receiveEntry), execute(executeEntry),
      handle_(handle) {}

TDLibRuntime::~TDLibRuntime() {
  if (handle_) {
    dlclose(handle_);
  }
}

void TDLibRuntime::abandon() {
  handle_ = nullptr;
  static const bool leavesBeforeTeardown = on_exit(leaveBeforeTdlibTeardown, nullptr) == 0;
  Q_UNUSED(leavesBeforeTeardown);
}

void TDLibRuntime::send(int clientID, const QString &json) const {
  const QByteArray bytes = json.toUtf8();
  sendFunction(clientID, bytes.constData());
}
