#include "platform/EnvironmentOverride.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr auto variable = "QUORVEX_ENVIRONMENT_OVERRIDE_TEST";

// The value is there while the function runs, and what the variable held before (nothing, an
// empty value or a text) is there again afterwards.
TEST(EnvironmentOverride, TheValueHoldsWhileTheFunctionRunsAndTheOldOneComesBack) {
  const std::optional<QByteArray> befores[] = {std::nullopt, QByteArray(), QByteArray("old")};
  for (const std::optional<QByteArray> &before : befores) {
    SCOPED_TRACE(before ? before->toStdString() : "unset");
    if (before)
      qputenv(variable, *before);
    else
      qunsetenv(variable);
    std::optional<QByteArray> during;
    withEnvironmentVariable(variable, "new", [&] { during = qgetenv(variable); });
    EXPECT_EQ(during, QByteArray("new"));
    EXPECT_EQ(qEnvironmentVariableIsSet(variable), before.has_value());
    EXPECT_EQ(qgetenv(variable), before.value_or(QByteArray()));
  }
  qunsetenv(variable);
}

} // namespace
