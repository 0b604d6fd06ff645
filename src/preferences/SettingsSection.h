#pragma once

#include <QList>
#include <QString>
#include <optional>

// The nine sections of the options window, in the sidebar's (alphabetical) order.
enum class SettingsSection {
  avatar,
  chatViews,
  emoticons,
  irc,
  jabber,
  nightShift,
  sounds,
  statusIcons,
  telegram
};

namespace SettingsSections {

const QList<SettingsSection> &allCases();
// The section's title: its identity and raw value ("Chat Views").
QString title(SettingsSection section);
QString symbol(SettingsSection section);
QString subtitle(SettingsSection section);
// Exactly the nine titles, letter case included; nothing for any other text.
std::optional<SettingsSection> fromTitle(const QString &title);

} // namespace SettingsSections
