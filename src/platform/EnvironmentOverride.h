#pragma once

#include <QByteArray>
#include <functional>

// Runs `run` with the process's environment variable `name` set to `value`, and puts back
// whatever it held before (or unsets it) afterwards: what Qt or a library reads from the
// environment during `run` sees the value, and programs started later do not inherit it.
void withEnvironmentVariable(const char *name, const QByteArray &value,
                             const std::function<void()> &run);
