#pragma once

#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "telegram/TelegramSession.h"

#include <QJsonObject>
#include <memory>

// A Telegram session whose requests go nowhere and whose sounds and notifications are not
// played, signed in as user 1 and knowing user 7 (Ada), the private chat 100 with her and the
// channel chat -100. Every input meets a fresh one.
struct TelegramFuzzSession {
  TelegramFuzzSession();
  ~TelegramFuzzSession();
  TelegramFuzzSession(const TelegramFuzzSession &) = delete;
  TelegramFuzzSession &operator=(const TelegramFuzzSession &) = delete;

  // One object as the receive loop hands it over, in a batch of its own, then the turn's end.
  void receive(const QJsonObject &object);

  // The input as the one JSON object it should be; none when it is no JSON object.
  static std::optional<QJsonObject> object(const uint8_t *data, size_t size);

  std::unique_ptr<TelegramSession> session;
};
