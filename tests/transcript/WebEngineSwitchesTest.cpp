#include "transcript/WebEngineSwitches.h"

#include <gtest/gtest.h>

namespace {

struct FlagsCase {
  const char *name;
  // Variables as NAME=value.
  QStringList variables;
  QStringList arguments;
  // QTWEBENGINE_CHROMIUM_FLAGS while the engine starts.
  QString flags;
};

constexpr auto offline = R"("--host-resolver-rules=MAP * ~NOTFOUND" )"
                         "--force-webrtc-ip-handling-policy=disable_non_proxied_udp "
                         "--js-flags=--optimize-for-size";

// Every start keeps pages off the network; the unsandboxed children's zygote is left out exactly
// when the engine's sandbox is off, and the pages' zygote never. The switches given are kept,
// those given on the command line (which the variable replaces) carried into it, and a given
// switch of the app's own name replaced by the app's; script flags given are joined to the app's.
TEST(WebEngineSwitches, PagesStayOfflineAndTheUnsandboxedZygoteIsLeftOutWhereTheSandboxIsOff) {
  const QStringList app{QStringLiteral("quorvex5")};
  const QString off = QLatin1String(offline);
  const QList<FlagsCase> cases = {
      {"sandbox on", {}, app, off},
      {"sandbox on, flags given",
       {"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"},
       app,
       "--disable-gpu " + off},
      {"sandbox off by variable",
       {"QTWEBENGINE_DISABLE_SANDBOX=1"},
       app,
       off + " --no-unsandboxed-zygote"},
      {"sandbox off, flags given",
       {"QTWEBENGINE_DISABLE_SANDBOX=1", "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"},
       app,
       "--disable-gpu " + off + " --no-unsandboxed-zygote"},
      {"sandbox off by switch",
       {"QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox  --disable-gpu"},
       app,
       "--no-sandbox --disable-gpu " + off + " --no-unsandboxed-zygote"},
      {"zygote already left out",
       {"QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --no-unsandboxed-zygote"},
       app,
       "--no-sandbox " + off + " --no-unsandboxed-zygote"},
      {"sandbox off on the command line",
       {},
       app + QStringList{"--webEngineArgs", "--no-sandbox"},
       "--no-sandbox " + off + " --no-unsandboxed-zygote"},
      {"sandbox off by variable, switches on the command line",
       {"QTWEBENGINE_DISABLE_SANDBOX=1"},
       app + QStringList{"--webEngineArgs", "--disable-gpu"},
       "--disable-gpu " + off + " --no-unsandboxed-zygote"},
      {"quoted switches kept whole, the app's rules replace the given",
       {R"(QTWEBENGINE_CHROMIUM_FLAGS="--lang=en GB" "--host-resolver-rules=MAP * 127.0.0.1")"},
       app,
       R"("--lang=en GB" )" + off},
      {"script flags given joined to the app's",
       {R"(QTWEBENGINE_CHROMIUM_FLAGS="--js-flags=--jitless --no-opt")"},
       app,
       off.left(off.lastIndexOf(u' ')) + R"( "--js-flags=--jitless --no-opt --optimize-for-size")"},
  };
  for (const FlagsCase &each : cases) {
    QProcessEnvironment environment;
    for (const QString &variable : each.variables)
      environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    EXPECT_EQ(WebEngineSwitches::engineFlags(environment, each.arguments), each.flags) << each.name;
  }
}

} // namespace
