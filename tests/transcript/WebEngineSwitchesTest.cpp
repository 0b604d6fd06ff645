#include "transcript/WebEngineSwitches.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

struct FlagsCase {
  const char *name;
  // Variables as NAME=value.
  QStringList variables;
  QStringList arguments;
  // QTWEBENGINE_CHROMIUM_FLAGS while the engine starts; none: left as it is.
  std::optional<QString> flags;
};

// The unsandboxed children's zygote is left out exactly when the engine's sandbox is off, and the
// pages' zygote never; the switches given are kept, and switches given on the command line (which
// the variable would replace) are left alone.
TEST(WebEngineSwitches, TheUnsandboxedZygoteIsLeftOutWhereTheSandboxIsOff) {
  const QStringList app{QStringLiteral("quorvex5")};
  const QList<FlagsCase> cases = {
      {"sandbox on", {}, app, std::nullopt},
      {"sandbox on, flags given", {"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"}, app, std::nullopt},
      {"sandbox off by variable",
       {"QTWEBENGINE_DISABLE_SANDBOX=1"},
       app,
       "--no-unsandboxed-zygote"},
      {"sandbox off, flags given",
       {"QTWEBENGINE_DISABLE_SANDBOX=1", "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"},
       app,
       "--disable-gpu --no-unsandboxed-zygote"},
      {"sandbox off by switch",
       {"QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox  --disable-gpu"},
       app,
       "--no-sandbox --disable-gpu --no-unsandboxed-zygote"},
      {"zygote already left out",
       {"QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --no-unsandboxed-zygote"},
       app,
       std::nullopt},
      {"sandbox off on the command line",
       {},
       app + QStringList{"--webEngineArgs", "--no-sandbox"},
       std::nullopt},
      {"sandbox off by variable, switches on the command line",
       {"QTWEBENGINE_DISABLE_SANDBOX=1"},
       app + QStringList{"--webEngineArgs", "--disable-gpu"},
       std::nullopt},
  };
  for (const FlagsCase &each : cases) {
    QProcessEnvironment environment;
    for (const QString &variable : each.variables)
      environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    EXPECT_EQ(WebEngineSwitches::engineFlags(environment, each.arguments), each.flags) << each.name;
  }
}

} // namespace
