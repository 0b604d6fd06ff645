/*
 * Defines setenv and unsetenv in the test program itself, so that calls pass through noteChange()
 * before they reach the C library. The constructor empties the shared list and then turns watching
 * on; stop() turns it off and copies the list under the mutex.
 */
#include "support/EnvironmentChanges.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace {

std::atomic<bool> watching = false;
std::mutex changedMutex;
QStringList &changed() {
  static QStringList names;
  return names;
}

void noteChange(const char *name) {
  if (!watching || !name)
    return;
  const std::lock_guard lock(changedMutex);
  changed().append(QString::fromLocal8Bit(name));
}

} // namespace

extern "C" int setenv(const char *name, const char *value, int overwrite) {
  // RTLD_NEXT finds the definition after this one, so the call does not come back here. The name
  // is noted first, even when overwrite is 0 and the value stays.
  static const auto real =
      reinterpret_cast<int (*)(const char *, const char *, int)>(dlsym(RTLD_NEXT, "setenv"));
  noteChange(name);
  return real(name, value, overwrite);
}

extern "C" int unsetenv(const char *name) {
  static const auto real = reinterpret_cast<int (*)(const char *)>(dlsym(RTLD_NEXT, "unsetenv"));
  noteChange(name);
  return real(name);
}

namespace testsupport {

EnvironmentChanges::EnvironmentChanges() {
  {
    const std::lock_guard lock(changedMutex);
    changed().clear();
  }
  watching = true;
}

EnvironmentChanges::~EnvironmentChanges() {
  watching = false;
}

QStringList EnvironmentChanges::stop() {
  watching = false;
  const std::lock_guard lock(changedMutex);
  return changed();
}

} // namespace testsupport
