#pragma once

#include "core/ChatModel.h"

#include <QString>
#include <QUuid>

// One forward the user started from a message in the transcript: the message and the chat it
// was shown in. Each request is new, and the forward sheet shown for it lives as long as it.
struct ForwardRequest {
  QUuid id;
  Message message;
  QString sourceChatID;

  bool operator==(const ForwardRequest &) const = default;
};
