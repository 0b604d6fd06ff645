#pragma once

#include <QStringList>

namespace testsupport {

// The names of the environment variables set or unset in this process, by any thread, while an
// instance lives: the C library's setenv and unsetenv (which Qt's qputenv and qunsetenv call)
// are taken over by the test program, note the name and hand on to the real ones. One instance
// at a time.
class EnvironmentChanges {
public:
  EnvironmentChanges();
  ~EnvironmentChanges();
  EnvironmentChanges(const EnvironmentChanges &) = delete;
  EnvironmentChanges &operator=(const EnvironmentChanges &) = delete;

  // Stops noting and gives the names, in the order they were changed.
  QStringList stop();
};

} // namespace testsupport
