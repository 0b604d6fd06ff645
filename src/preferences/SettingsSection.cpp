/*
 * Keeps the texts and symbol names of the options window's sections in one constant table and
 * answers every lookup from it. title(), symbol() and subtitle() use the section's enum value as
 * an index, while allCases() and fromTitle() walk the rows in order.
 */
#include "preferences/SettingsSection.h"

#include <array>

namespace {

struct SettingsSectionEntry {
  SettingsSection section;
  const char *title;
  const char *symbol;
  const char *subtitle;
};

// The rows have to stand in the order of the enumerators, one for each, because the enum value is
// the index: irc is 3 and finds the fourth row. A row out of place would give sections each
// other's texts without a compile error.
constexpr std::array<SettingsSectionEntry, 9> settingsSectionTable{{
    {SettingsSection::avatar, "Avatar", "person.crop.circle", "Your profile picture"},
    {SettingsSection::chatViews, "Chat Views", "text.bubble", "Conversation themes"},
    {SettingsSection::emoticons, "Emoticons", "face.smiling", "Custom smiley packs"},
    {SettingsSection::irc, "IRC", "number", "Servers and rooms"},
    {SettingsSection::jabber, "Jabber", "bubble.left.and.bubble.right", "Account and server"},
    {SettingsSection::nightShift, "Night Shift", "moon.stars.fill", "Automatic evening appearance"},
    {SettingsSection::sounds, "Sounds", "speaker.wave.2", "Message sound packs"},
    {SettingsSection::statusIcons, "Status Icons", "circle.grid.2x2", "Presence artwork"},
    {SettingsSection::telegram, "Telegram", "paperplane.fill", "Connection preferences"},
}};

const SettingsSectionEntry &settingsSectionEntry(SettingsSection section) {
  return settingsSectionTable[static_cast<std::size_t>(section)];
}

} // namespace

namespace SettingsSections {

// The list is built from the table on the first call, and later calls return a reference to that
// same list.
const QList<SettingsSection> &allCases() {
  static const QList<SettingsSection> sections = [] {
    QList<SettingsSection> all;
    for (const SettingsSectionEntry &entry : settingsSectionTable)
      all.append(entry.section);
    return all;
  }();
  return sections;
}

QString title(SettingsSection section) {
  return QString::fromUtf8(settingsSectionEntry(section).title);
}

QString symbol(SettingsSection section) {
  return QString::fromUtf8(settingsSectionEntry(section).symbol);
}

QString subtitle(SettingsSection section) {
  return QString::fromUtf8(settingsSectionEntry(section).subtitle);
}

// QLatin1String matches what title() decodes as UTF-8 only while the titles are plain ASCII. An
// accented title would no longer be found by its own text.
std::optional<SettingsSection> fromTitle(const QString &text) {
  for (const SettingsSectionEntry &entry : settingsSectionTable)
    if (text == QLatin1String(entry.title))
      return entry.section;
  return std::nullopt;
}

} // namespace SettingsSections
