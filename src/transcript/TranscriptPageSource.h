#pragma once

#include "core/ChatModel.h"
#include "transcript/LocalMediaAllowList.h"

#include <QString>
#include <functional>
#include <optional>

// What the transcript view asks a page writer for: one whole page for the chat as it is now.
struct TranscriptPageRequest {
  Chat chat;
  // The window's message-view style (its raw value).
  QString style;
  // The stored message-view selection ("messageViewStyle"), "" when there is none.
  QString storedSelection;
  // The selected variant of the installed style the selection names, "" when none.
  QString selectedVariant;
  bool dark = false;
  QString profileAvatarPath;
  std::optional<QString> selectedSearchMessageID;

  bool operator==(const TranscriptPageRequest &) const = default;
};

// One written page and what it may load through the "quorvex-media" scheme.
struct TranscriptPage {
  QString html;
  // The local files the page refers to; the page file itself is added by the view.
  LocalMediaAllowList allowList;
  // An installed style's resources folder: the page is then written into it and loaded under
  // that folder's URL, so that it reaches the style's own files by relative references.
  std::optional<QString> resourcesFolder;
};

using TranscriptPageWriter = std::function<TranscriptPage(const TranscriptPageRequest &)>;
