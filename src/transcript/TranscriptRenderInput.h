#pragma once

#include "core/ChatModel.h"

#include <QList>
#include <QString>
#include <optional>

// What one transcript render depends on. Equal inputs mean the page needs no work at all.
struct TranscriptRenderInput {
  QList<Message> messages;
  QString title;
  std::optional<QString> chatAvatar;
  // The render key: emoticon revision, chat id, message-view style, stored selection, selected
  // variant and the dark appearance, joined without separators.
  QString style;
  QString avatar;
  // The selected search match's message id.
  std::optional<QString> search;

  bool operator==(const TranscriptRenderInput &) const = default;
};
