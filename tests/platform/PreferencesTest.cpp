#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using testsupport::TempPreferences;

TEST(Preferences, TypedReadsFallBackToTheCallersDefault) {
  TempPreferences prefs;
  EXPECT_FALSE(prefs->contains("soundsEnabled"));
  EXPECT_TRUE(prefs->boolValue("soundsEnabled", true));
  EXPECT_EQ(prefs->stringValue("soundPack", "crystal"), "crystal");
  EXPECT_EQ(prefs->intValue("nightShiftStartHour", 19), 19);

  prefs->setString("soundsEnabled", "maybe");
  prefs->setString("nightShiftStartHour", "seven");
  EXPECT_TRUE(prefs->contains("soundsEnabled"));
  EXPECT_TRUE(prefs->boolValue("soundsEnabled", true));
  EXPECT_FALSE(prefs->boolValue("soundsEnabled", false));
  EXPECT_EQ(prefs->intValue("nightShiftStartHour", 19), 19);
}

TEST(Preferences, ValuesSurviveAReopen) {
  TempPreferences prefs;
  prefs->setBool("telegramEnabled", false);
  prefs->setInt("nightShiftEndHour", 6);
  prefs->setDouble("ratio", 0.25);
  prefs->setString("messageViewStyle", "adium:com.example.style");
  const QByteArray json = R"({"a":[1,2,"\u00e9"]})";
  prefs->setBytes("irc.conversations.v1.x", json);

  auto reopened = prefs.reopen();
  EXPECT_TRUE(reopened->contains("telegramEnabled"));
  EXPECT_FALSE(reopened->boolValue("telegramEnabled", true));
  EXPECT_EQ(reopened->intValue("nightShiftEndHour", 7), 6);
  EXPECT_DOUBLE_EQ(reopened->doubleValue("ratio", 1), 0.25);
  EXPECT_EQ(reopened->stringValue("messageViewStyle"), "adium:com.example.style");
  EXPECT_EQ(reopened->bytesValue("irc.conversations.v1.x"), json);
}

TEST(Preferences, KeysWithSlashesAndPercentSignsRoundTrip) {
  // Account keys are base64 text and may hold "/" (also at the end) and "+".
  TempPreferences prefs;
  const QStringList keys = {"irc.conversations.v1.ab/cd+==",
                            "irc.conversations.v1.ab/",
                            "irc.conversations.v1.ab//",
                            "x%2Fy",
                            "back\\slash",
                            "a:b c"};
  for (int i = 0; i < keys.size(); ++i)
    prefs->setInt(keys[i], i);
  auto reopened = prefs.reopen();
  for (int i = 0; i < keys.size(); ++i)
    EXPECT_EQ(reopened->intValue(keys[i], -1), i) << keys[i].toStdString();
  QStringList listed = reopened->keys("irc.conversations.v1.");
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"irc.conversations.v1.ab/", "irc.conversations.v1.ab//",
                                 "irc.conversations.v1.ab/cd+=="}));
}

TEST(Preferences, EveryWriteSignalsItsKeyEvenWhenTheValueIsUnchanged) {
  TempPreferences prefs;
  QSignalSpy spy(prefs.preferences.get(), &Preferences::changed);
  prefs->setBool("soundsEnabled", true);
  prefs->setBool("soundsEnabled", true);
  prefs->remove("soundsEnabled");
  ASSERT_EQ(spy.count(), 3);
  for (const auto &args : spy)
    EXPECT_EQ(args.at(0).toString(), "soundsEnabled");
  EXPECT_FALSE(prefs->contains("soundsEnabled"));
}

TEST(Preferences, BooleansAreStoredAsTrueAndFalse) {
  TempPreferences prefs;
  prefs->setBool("nightShiftEnabled", true);
  prefs->setBool("nightShiftAlwaysOn", false);
  prefs->sync();
  QFile file(prefs.path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("nightShiftEnabled=true")) << text.toStdString();
  EXPECT_TRUE(text.contains("nightShiftAlwaysOn=false")) << text.toStdString();
}
