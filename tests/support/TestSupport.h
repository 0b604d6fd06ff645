#pragma once

#include "platform/Preferences.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace testsupport {

// A preferences store over a fresh INI file in a temporary folder of its own.
struct TempPreferences {
  QTemporaryDir dir;
  std::unique_ptr<Preferences> preferences;
  TempPreferences();
  Preferences &operator*() { return *preferences; }
  Preferences *operator->() { return preferences.get(); }
  QString path() const { return dir.filePath(QStringLiteral("prefs.conf")); }
  // A second store over the same file, as after a restart.
  std::unique_ptr<Preferences> reopen() const;
};

// Runs the event loop until condition() holds or timeoutMs passes; returns condition().
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// A free TCP port on 127.0.0.1 (bound and released).
quint16 freePort();

} // namespace testsupport
