#pragma once

#include "core/ChatModel.h"

// What the chat view model needs of the Telegram side at creation: whether it may send at all,
// and a locally made message for a send that no Telegram session takes.
class TelegramService {
public:
  virtual ~TelegramService() = default;
  virtual bool canSendMessages() const = 0;
  virtual Message makeOutgoingMessage(const QString &text) const = 0;
};

// The service the window starts with, before any session is connected; it makes outgoing
// messages from "You" that are already marked sent.
class EmptyTelegramService : public TelegramService {
public:
  explicit EmptyTelegramService(bool canSendMessages) : canSendMessages_(canSendMessages) {}
  bool canSendMessages() const override { return canSendMessages_; }
  Message makeOutgoingMessage(const QString &text) const override;

private:
  bool canSendMessages_;
};
