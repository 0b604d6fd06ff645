/*
 * Checks that typed lookups on bundle information answer only for the JSON type a key really
 * holds, that unusable input acts like an empty table, and that the built-in table and a packed
 * script resource are present.
 */
#include "platform/BundleInfo.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(BundleInfo, KeepsNumberTextAndBooleanApart) {
  const BundleInfo info = BundleInfo::fromJson(
      R"({"TelegramAPIID": 12345, "TelegramAPIHash": "abc", "QuorvexDevelopmentBuild": true,
          "CFBundleVersion": "42"})");
  EXPECT_EQ(info.number("TelegramAPIID"), 12345.0);
  EXPECT_EQ(info.string("TelegramAPIID"), std::nullopt);
  EXPECT_EQ(info.string("TelegramAPIHash"), QString("abc"));
  EXPECT_EQ(info.number("TelegramAPIHash"), std::nullopt);
  EXPECT_EQ(info.boolean("QuorvexDevelopmentBuild"), true);
  EXPECT_EQ(info.string("QuorvexDevelopmentBuild"), std::nullopt);
  EXPECT_EQ(info.string("CFBundleVersion"), QString("42"));
  // Digits in quotes stay text: "42" is not parsed into 42.
  EXPECT_EQ(info.number("CFBundleVersion"), std::nullopt);
}

TEST(BundleInfo, AbsentOrBrokenIsEmpty) {
  // The array is valid JSON but has no keys at its root, so it must read like unparsable text.
  for (const char *json : {"", "not json", "[1,2]", "{}"}) {
    const BundleInfo info = BundleInfo::fromJson(json);
    EXPECT_FALSE(info.contains("TelegramAPIID")) << json;
    EXPECT_EQ(info.number("TelegramAPIID"), std::nullopt) << json;
  }
}

TEST(BundleInfo, TheBuiltInKeysCarryTheVersion) {
  const BundleInfo &info = BundleInfo::main();
  // Stops here when the key is absent, as the next line dereferences the optional.
  ASSERT_TRUE(info.string("CFBundleShortVersionString").has_value());
  EXPECT_FALSE(info.string("CFBundleShortVersionString")->isEmpty());
  // Either value passes; only a missing or non-boolean entry fails.
  EXPECT_TRUE(info.boolean("QuorvexDevelopmentBuild").has_value());
  // Real credentials are never part of a default build.
  EXPECT_EQ(info.string("TelegramAPIHash"), std::nullopt);
}

TEST(BundledResources, LottiePlayerIsAvailable) {
  QFile player(QStringLiteral(":/Resources/lottie_light.min.js"));
  ASSERT_TRUE(player.open(QIODevice::ReadOnly));
  EXPECT_GT(player.size(), 100000);
  // Searches just the first 4096 bytes, so the name must occur near the start.
  EXPECT_TRUE(player.read(4096).contains("lottie"));
}
