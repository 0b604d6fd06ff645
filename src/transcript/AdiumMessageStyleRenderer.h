#pragma once

#include "core/ChatModel.h"
#include "transcript/AdiumMessageStyle.h"
#include "transcript/AdiumMessageStyleTemplates.h"
#include "transcript/TranscriptPageSource.h"

#include <QString>

class LocalMediaAllowList;

// Writes the whole transcript document of an installed message style: the style's
// "Template.html" filled in (or a built-in skeleton when it has none), its header and footer,
// the messages from its per-message templates, and three blocks of our own: font defaults, the
// style's sheets flattened, and the functions a style's scripts expect of their host.
//
// The page is loaded under the style folder's "quorvex-media" URL, so the template's base URL
// and the pictures it names are URLs of that scheme. The page names none of the style's sheets:
// they are all in the flattened block, which is kept until one of them changes (the templates
// are read again at every call). What the templates write is bounded per message and per page.
class AdiumMessageStyleRenderer {
public:
  // What the header's keywords may write: twice the largest header file.
  static constexpr qsizetype headerCharactersCap = 2 * 1024 * 1024;

  // The document for the chat; never fails (a missing or unreadable file has a fallback). With
  // includeMessages false the "Chat" container is left empty. Every local picture and media
  // file the document names is added to allowList when one is given. Main thread; reads files.
  static QString html(const AdiumMessageStyle &style, const Chat &chat,
                      const QString &profileAvatarPath, bool includeMessages,
                      LocalMediaAllowList *allowList = nullptr);

  // The "Chat" container alone with the chat's messages, as the whole document would hold it:
  // what an open page needs for an update, at a cost that follows the messages, not the style's
  // frame. allowList receives what the messages and the header's pictures load, pieces the
  // container's pieces.
  static QString messagesHTML(const AdiumMessageStyle &style, const Chat &chat,
                              const QString &profileAvatarPath,
                              LocalMediaAllowList *allowList = nullptr,
                              QList<TranscriptPagePiece> *pieces = nullptr);
  // The pieces written last for a chat and what they were made of, for the next write: a piece
  // whose messages' fragments were all taken as they were, in the same run, is taken as it was.
  struct Written {
    AdiumMessageStyleTemplates::WrittenFragments fragments;
    QList<TranscriptPagePiece> pieces;
    // One a piece: the index of its first message and how many messages it holds.
    QList<std::pair<qsizetype, qsizetype>> runs;
    // One a message: the piece it is in.
    QList<qsizetype> pieceOf;
  };

  // The same container's pieces alone, which its start and end tags hold. written, when given,
  // holds what was written before and takes these.
  static QList<TranscriptPagePiece> messagePieces(const AdiumMessageStyle &style, const Chat &chat,
                                                  const QString &profileAvatarPath,
                                                  LocalMediaAllowList *allowList = nullptr,
                                                  Written *written = nullptr);
  static QString containerStart();
  static QString containerEnd();
};
