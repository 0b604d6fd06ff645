#include "core/SoundManager.h"

#include "platform/EventSoundPlayer.h"
#include "platform/Preferences.h"

QString soundPackName(SoundPack pack) {
  switch (pack) {
  case SoundPack::crystal:
    return QStringLiteral("crystal");
  case SoundPack::gentle:
    return QStringLiteral("gentle");
  case SoundPack::classic:
    return QStringLiteral("classic");
  case SoundPack::playful:
    return QStringLiteral("playful");
  }
  return {};
}

std::optional<SoundPack> soundPackFromName(const QString &name) {
  for (const SoundPack pack : allSoundPacks()) {
    if (soundPackName(pack) == name)
      return pack;
  }
  return std::nullopt;
}

QList<SoundPack> allSoundPacks() {
  return {SoundPack::crystal, SoundPack::gentle, SoundPack::classic, SoundPack::playful};
}

QString systemSoundName(SoundPack pack, QuorvexSoundEvent event) {
  // Rows: packs; columns: messageSent, newMessage, attachmentSent, connected, failure.
  static const char *const names[4][5] = {
      {"Tink", "Glass", "Ping", "Hero", "Basso"},
      {"Pop", "Purr", "Blow", "Glass", "Funk"},
      {"Morse", "Sosumi", "Submarine", "Hero", "Basso"},
      {"Pop", "Funk", "Bottle", "Ping", "Frog"},
  };
  return QString::fromLatin1(names[static_cast<int>(pack)][static_cast<int>(event)]);
}

SoundManager &SoundManager::shared() {
  static SoundManager *instance =
      new SoundManager(Preferences::shared(), [](const QString &systemSoundName) {
        EventSoundPlayer::shared().play(systemSoundName);
      });
  return *instance;
}

SoundManager::SoundManager(Preferences &preferences, Player player)
    : preferences_(preferences), player_(std::move(player)) {}

bool SoundManager::isEnabled() const {
  return preferences_.boolValue(PreferenceKeys::soundsEnabled, true);
}

void SoundManager::play(QuorvexSoundEvent event, std::optional<SoundPack> previewPack) const {
  const bool enabled = isEnabled();
  SoundPack pack = SoundPack::crystal;
  if (previewPack) {
    pack = *previewPack;
  } else {
    if (!enabled)
      return;
    pack = soundPackFromName(preferences_.stringValue(PreferenceKeys::soundPack))
               .value_or(SoundPack::crystal);
  }
  if (player_)
    player_(systemSoundName(pack, event));
}
