#include "platform/EventSoundPlayer.h"

#include "platform/BlockingCallThread.h"

#include <QList>
#include <QStringList>
#include <atomic>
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

// The libcanberra context and what the player's thread and the caller share. Only the
// player's thread calls libcanberra: it holds the last reference, so the context is also
// destroyed there.
struct EventSoundPlayer::Context {
  ca_context *context = nullptr;
  bool failed = false;
  // Sounds asked for and not yet handed over; counted by the caller, lowered by the thread.
  std::atomic<int> onTheirWay{0};

  ~Context() {
    if (context)
      ca_context_destroy(context);
  }

  ca_context *made() {
    if (context || failed)
      return context;
    ca_context *created = nullptr;
    if (ca_context_create(&created) != CA_SUCCESS) {
      failed = true;
      return nullptr;
    }
    ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Quorvex 5", CA_PROP_APPLICATION_ID,
                            "quorvex5", nullptr);
    // The sound driver is not opened here: ca_context_play opens it on demand and tries again
    // on the next sound when that fails, so a sound server that starts after us is still heard.
    context = created;
    return context;
  }

  void play(const QByteArray &eventId) {
    // ca_context_play returns once the sound server has the sound, which plays it on its own;
    // a server that stopped answering holds it until it answers again.
    if (ca_context *ctx = made())
      ca_context_play(ctx, 0, CA_PROP_EVENT_ID, eventId.constData(),
                      CA_PROP_CANBERRA_XDG_THEME_NAME, "freedesktop", nullptr);
  }
};

EventSoundPlayer &EventSoundPlayer::shared() {
  static EventSoundPlayer *instance = new EventSoundPlayer();
  return *instance;
}

EventSoundPlayer::EventSoundPlayer()
    : context_(std::make_shared<Context>()), thread_(std::make_unique<BlockingCallThread>()) {}

EventSoundPlayer::~EventSoundPlayer() {
  // The call holds the last reference: the context is destroyed on the player's thread.
  thread_->post([context = std::exchange(context_, nullptr)]() mutable { context.reset(); });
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

bool EventSoundPlayer::play(const QString &systemSoundName) {
  const std::optional<QString> eventId = themeEventId(systemSoundName);
  if (!eventId)
    return false;
  int onTheirWay = context_->onTheirWay.load();
  do {
    if (onTheirWay >= maxSoundsOnTheirWay)
      return false;
  } while (!context_->onTheirWay.compare_exchange_weak(onTheirWay, onTheirWay + 1));
  thread_->post([context = context_, id = eventId->toUtf8()] {
    context->play(id);
    context->onTheirWay.fetch_sub(1);
  });
  return true;
}

int EventSoundPlayer::soundsOnTheirWay() const {
  return context_->onTheirWay.load();
}
