/*
 * Pins the strings that stand for message styles, the names offered for them and what becomes of a
 * stored selection. A string can be a valid raw value and still not be kept: terminal converts to
 * a style but isn't among those offered, so it falls back to nightShiftMoonstone.
 */
#include "transcript/MessageViewStyle.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageViewStyle, RawValuesAreTheCaseNamesExactly) {
  // Takes the enum's values as running from 0 to adiumMessageStyle without gaps; a case added
  // after that one would not be covered.
  for (int index = 0; index <= int(MessageViewStyle::adiumMessageStyle); ++index) {
    const auto style = MessageViewStyle(index);
    EXPECT_EQ(MessageViewStyles::fromRawValue(MessageViewStyles::rawValue(style)), style);
  }
  // The round trip above would also pass with a misspelt name, so literal strings fix the
  // spelling.
  EXPECT_EQ(MessageViewStyles::fromRawValue("terminal"), MessageViewStyle::terminal);
  EXPECT_EQ(MessageViewStyles::rawValue(MessageViewStyle::nightShiftDeepSea), "nightShiftDeepSea");
  for (const char *other : {"NightShiftMoonstone", "nightshiftmoonstone", "Terminal", "", "adium:"})
    EXPECT_EQ(MessageViewStyles::fromRawValue(other), std::nullopt) << other;
}

TEST(MessageViewStyle, OffersTheSixBuiltInStyles) {
  QStringList names;
  for (MessageViewStyle style : MessageViewStyles::allCases())
    names << MessageViewStyles::rawValue(style) + "=" + MessageViewStyles::displayName(style);
  // The lists are compared in order, so reordering allCases fails here too.
  EXPECT_EQ(names, QStringList({"nightShiftMoonstone=Moonstone", "nightShiftEmber=Ember",
                                "nightShiftDeepSea=Deep Sea", "nightShiftSage=Sage Garden",
                                "nightShiftSolar=Solar Bloom", "nightShiftInkberry=Inkberry"}));
}

TEST(MessageViewStyle, KeepsOnlyOfferedOrInstalledSelections) {
  const QList<std::pair<QString, QString>> cases = {
      {"nightShiftSage", "nightShiftSage"},
      {"adium:com.example.missing", "adium:com.example.missing"},
      {"terminal", "nightShiftMoonstone"},
      {"adiumMessageStyle", "nightShiftMoonstone"},
      {"nightshiftsage", "nightShiftMoonstone"},
      {"", "nightShiftMoonstone"},
  };
  for (const auto &[stored, kept] : cases)
    EXPECT_EQ(MessageViewStyles::keptSelection(stored), kept) << stored.toStdString();
}

} // namespace
