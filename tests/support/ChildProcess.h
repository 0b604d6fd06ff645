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

} // namespace testsupport
