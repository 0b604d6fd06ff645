#pragma once

#include "core/QuorvexSoundEvent.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Preferences;

// The four sound packs, each naming one built-in system sound per event.
enum class SoundPack { crystal, gentle, classic, playful };

// "crystal", "gentle", "classic", "playful": the stored text and the pack's identity.
QString soundPackName(SoundPack pack);
// Exact comparison with the four names; anything else gives no pack.
std::optional<SoundPack> soundPackFromName(const QString &name);
QList<SoundPack> allSoundPacks();
// The built-in system sound that the pack plays for the event.
QString systemSoundName(SoundPack pack, QuorvexSoundEvent event);

// Plays the interface sounds. It keeps no state of its own: "soundsEnabled" and "soundPack"
// are read at every call, so a change in the preferences is heard with the next sound.
class SoundManager {
public:
  // Receives the name of the built-in system sound to play; it must not wait for the end.
  using Player = std::function<void(const QString &systemSoundName)>;

  static SoundManager &shared();

  explicit SoundManager(Preferences &preferences, Player player);

  // "soundsEnabled"; true when nothing, or something other than a boolean, is stored.
  bool isEnabled() const;
  // A preview pack sounds even while interface sounds are switched off.
  void play(QuorvexSoundEvent event, std::optional<SoundPack> previewPack = std::nullopt) const;

private:
  Preferences &preferences_;
  Player player_;
};
