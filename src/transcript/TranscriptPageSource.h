#pragma once

#include "core/ChatModel.h"
#include "transcript/LocalMediaAllowList.h"

#include <QString>
#include <functional>
#include <optional>

// How much of the page a writer is asked for.
enum class TranscriptPageScope {
  // The whole document, for loading it.
  wholePage,
  // The message container alone, with the messages, for updating the open page. A writer may
  // give the whole page instead: the update takes the container out of whatever it is sent.
  messagesOnly,
};

// What the transcript view asks a page writer for: the page for the chat as it is now.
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
  // Set by the view for each write.
  TranscriptPageScope scope = TranscriptPageScope::wholePage;

  bool operator==(const TranscriptPageRequest &) const = default;
};

// One piece of a written message container: a message's element (in a style that nests a run of
// messages in its first one's, the run's) with what its templates write beside it, named by that
// first message's id. The container is its pieces in order, between its own tags.
struct TranscriptPagePiece {
  QString messageID;
  QString html;
  bool operator==(const TranscriptPagePiece &) const = default;
};

// One written page and what it may load through the "quorvex-media" scheme.
struct TranscriptPage {
  QString html;
  // The local files the page refers to; the page file itself is added by the view.
  LocalMediaAllowList allowList;
  // An installed style's resources folder: the page is then written into it and loaded under
  // that folder's URL, so that it reaches the style's own files by relative references.
  std::optional<QString> resourcesFolder;
  // Of the container alone (TranscriptPageScope::messagesOnly): its pieces, which the open page
  // takes one by one. A writer that gives none has its whole container sent with every change.
  QList<TranscriptPagePiece> pieces;
  // Of the container alone, from a writer that gives its pieces: the container's start and end
  // tags, html then left empty. Joining every message costs what the chat holds, and an update of
  // the open page needs only what changed: the whole container is joined where it is needed.
  QString containerStart = {};
  QString containerEnd = {};

  // The container's markup (or the page's): html, or the tags around the pieces joined.
  QString containerHTML() const {
    if (containerStart.isEmpty())
      return html;
    qsizetype size = containerStart.size() + containerEnd.size();
    for (const TranscriptPagePiece &piece : pieces)
      size += piece.html.size();
    QString joined;
    joined.reserve(size);
    joined += containerStart;
    for (const TranscriptPagePiece &piece : pieces)
      joined += piece.html;
    return joined + containerEnd;
  }
};

// Writes the page for a request. Called on the main thread for every render that changes anything:
// the container alone for every change of the chat, and the whole page once for each load and
// each change to another chat, so it has no side effects. The page keeps the transcript page
// contract (TranscriptPageContract.h) and escapes every value for its context; it carries neither
// the page scripts nor the bridge, and not the Jabber and IRC additions: the view adds those. Every
// local file goes in through allowList.allow(), and an installed style allows its own folder.
using TranscriptPageWriter = std::function<TranscriptPage(const TranscriptPageRequest &)>;
