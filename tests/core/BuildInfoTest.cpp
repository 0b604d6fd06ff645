/*
 * Checks the version line against info keys given as JSON in a table, and then against the info of
 * the running bundle. Both tests compare the whole line, so wording, spaces and brackets count as
 * well.
 */
#include "core/QuorvexBuildInfo.h"
#include "platform/BundleInfo.h"

#include <gtest/gtest.h>

TEST(QuorvexBuildInfo, VersionLineFromTheInfoKeys) {
  const struct {
    const char *json;
    const char *expected;
  } cases[] = {
      {R"({"CFBundleShortVersionString": "5.0", "CFBundleVersion": "12"})", "Version 5.0 (12)"},
      {"", "Version Development (unpackaged)"},
      {"{}", "Version Development (unpackaged)"},
      {R"({"CFBundleShortVersionString": "5.0"})", "Version 5.0 (unpackaged)"},
      {R"({"CFBundleVersion": "7"})", "Version Development (7)"},
      // Values of another kind than text count as missing.
      {R"({"CFBundleShortVersionString": 5.0, "CFBundleVersion": 12})",
       "Version Development (unpackaged)"},
      {R"({"CFBundleShortVersionString": "5.1", "CFBundleVersion": true})",
       "Version 5.1 (unpackaged)"},
      // Text is used as it stands, empty text included.
      {R"({"CFBundleShortVersionString": "", "CFBundleVersion": ""})", "Version  ()"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(QuorvexBuildInfo::displayVersion(BundleInfo::fromJson(c.json)), c.expected) << c.json;
}

TEST(QuorvexBuildInfo, TheRunningBuildNamesItsOwnVersion) {
  // Dereferenced with no fallback, so the test needs a bundle whose info holds this key as text.
  // The build number may be missing, and then reads "unpackaged" as it does in the version line.
  const QString shortVersion = *BundleInfo::main().string("CFBundleShortVersionString");
  const QString build =
      BundleInfo::main().string("CFBundleVersion").value_or(QStringLiteral("unpackaged"));
  EXPECT_EQ(QuorvexBuildInfo::displayVersion(), "Version " + shortVersion + " (" + build + ")");
}
