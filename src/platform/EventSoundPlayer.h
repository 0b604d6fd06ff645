#pragma once

#include <QString>
#include <memory>
#include <optional>

class BlockingCallThread;

// Plays the desktop's event sounds through libcanberra and the freedesktop sound theme.
// Callers name a built-in system sound ("Glass", "Basso", ...); the one table in
// EventSoundPlayer.cpp turns that name into a theme event id. Playing never waits for the
// sound to end, and a name the table does not know, or a sound the desktop cannot play,
// stays silent. Every libcanberra call runs on a thread of the player's own: handing a sound
// to an audio server that stopped answering holds that thread, never the caller's.
class EventSoundPlayer {
public:
  // How many sounds may be on their way to the sound server at once: the one being handed over
  // and one waiting behind it. A sound asked for beyond that, while the server does not answer,
  // is dropped.
  static constexpr int maxSoundsOnTheirWay = 2;

  static EventSoundPlayer &shared();

  EventSoundPlayer();
  // Returns at once; the sound context is closed on the player's thread.
  ~EventSoundPlayer();
  EventSoundPlayer(const EventSoundPlayer &) = delete;
  EventSoundPlayer &operator=(const EventSoundPlayer &) = delete;

  // The freedesktop theme event id for a named system sound; nothing for an unknown name.
  static std::optional<QString> themeEventId(const QString &systemSoundName);
  // Every named system sound the table knows.
  static QStringList systemSoundNames();

  // Hands the sound to the player's thread and returns at once. False for a name the table
  // does not know and for a sound dropped because earlier ones are still on their way.
  bool play(const QString &systemSoundName);
  // Sounds taken and not yet handed over to the sound server.
  int soundsOnTheirWay() const;

private:
  struct Context;
  std::shared_ptr<Context> context_;
  std::unique_ptr<BlockingCallThread> thread_;
};
