#pragma once

#include <QString>
#include <optional>

struct ca_context;

// Plays the desktop's event sounds through libcanberra and the freedesktop sound theme.
// Callers name a built-in system sound ("Glass", "Basso", ...); the one table in
// EventSoundPlayer.cpp turns that name into a theme event id. Playing never waits for the
// sound to end, and a name the table does not know, or a sound the desktop cannot play,
// stays silent.
class EventSoundPlayer {
public:
  static EventSoundPlayer &shared();

  EventSoundPlayer() = default;
  ~EventSoundPlayer();
  EventSoundPlayer(const EventSoundPlayer &) = delete;
  EventSoundPlayer &operator=(const EventSoundPlayer &) = delete;

  // The freedesktop theme event id for a named system sound; nothing for an unknown name.
  static std::optional<QString> themeEventId(const QString &systemSoundName);
  // Every named system sound the table knows.
  static QStringList systemSoundNames();

  // True when the sound was handed to the sound server.
  bool play(const QString &systemSoundName);

private:
  ca_context *context();
  ca_context *context_ = nullptr;
  bool contextFailed_ = false;
};
