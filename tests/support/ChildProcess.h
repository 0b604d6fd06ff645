#pragma once

#include <QString>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace testsupport {

// Runs the one test named by filter in a child process of this test executable, with
// QUORVEX_TEST_CHILD set (the test does its work when it sees that), and succeeds when the
// child passes and exits normally, exit handlers included. `environment` adds variables to the
// child's environment only.
testing::AssertionResult
exitsCleanlyInChild(const QString &filter,
                    const std::vector<std::pair<const char *, QString>> &environment = {});

// A case whose window takes the keyboard focus from the display runs again in a child process
// on the test environment's X display, when there is one: true in the process that is to run
// it. The room's other cases stay offscreen, where modal windows, which take the focus as they
// show, take none from other tests' windows on the shared display.
bool runsOnTheDisplay();

} // namespace testsupport
