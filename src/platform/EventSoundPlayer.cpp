#include "platform/EventSoundPlayer.h"

#include <QList>
#include <QStringList>
#include <canberra.h>
#include <utility>

namespace {

// Each named system sound and the freedesktop theme event it is played as. Only ids the
// stock theme ships are used, so every name sounds on a plain desktop; names that play in
// the same sound pack map to different events so the events stay distinguishable.
const QList<std::pair<const char *, const char *>> &soundTable() {
  static const QList<std::pair<const char *, const char *>> table = {
      {"Tink", "audio-volume-change"},
      {"Glass", "message-new-instant"},
      {"Ping", "complete"},
      {"Hero", "service-login"},
      {"Basso", "dialog-error"},
      {"Pop", "device-added"},
      {"Purr", "message"},
      {"Blow", "trash-empty"},
      {"Funk", "dialog-warning"},
      {"Morse", "window-attention"},
      {"Sosumi", "dialog-information"},
      {"Submarine", "power-plug"},
      {"Bottle", "window-question"},
      {"Frog", "suspend-error"},
  };
  return table;
}

} // namespace

EventSoundPlayer &EventSoundPlayer::shared() {
  static EventSoundPlayer *instance = new EventSoundPlayer();
  return *instance;
}

EventSoundPlayer::~EventSoundPlayer() {
  if (context_)
    ca_context_destroy(context_);
}

std::optional<QString> EventSoundPlayer::themeEventId(const QString &systemSoundName) {
  for (const auto &[name, eventId] : soundTable()) {
    if (systemSoundName == QLatin1String(name))
      return QString::fromLatin1(eventId);
  }
  return std::nullopt;
}

QStringList EventSoundPlayer::systemSoundNames() {
  QStringList names;
  for (const auto &entry : soundTable())
    names << QString::fromLatin1(entry.first);
  return names;
}

ca_context *EventSoundPlayer::context() {
  if (context_ || contextFailed_)
    return context_;
  ca_context *created = nullptr;
  if (ca_context_create(&created) != CA_SUCCESS) {
    contextFailed_ = true;
    return nullptr;
  }
  ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Quorvex 5", CA_PROP_APPLICATION_ID,
                          "quorvex5", nullptr);
  // The sound driver is not opened here: ca_context_play opens it on demand and tries again on
  // the next sound when that fails, so a sound server that starts after us is still heard.
  context_ = created;
  return context_;
}

bool EventSoundPlayer::play(const QString &systemSoundName) {
  const std::optional<QString> eventId = themeEventId(systemSoundName);
  if (!eventId)
    return false;
  ca_context *ctx = context();
  if (!ctx)
    return false;
  const QByteArray id = eventId->toUtf8();
  // ca_context_play returns at once; the sound server plays the file on its own.
  return ca_context_play(ctx, 0, CA_PROP_EVENT_ID, id.constData(), CA_PROP_CANBERRA_XDG_THEME_NAME,
                         "freedesktop", nullptr) == CA_SUCCESS;
}
