#pragma once

#include "core/ChatModel.h"
#include "transcript/TranscriptPageSource.h"

#include <QList>
#include <QString>
#include <optional>

// Brings an open transcript page up to date without reloading it.
namespace TranscriptDOMUpdate {

// A script that synchronises the open page's message container with the one in html (the
// whole freshly written page, or its container alone), then scrolls: to the bottom when forced,
// to the search match when there is one, to the bottom when the reader was near it, otherwise
// back to the captured reading position. Messages are matched by their "m-" ids wherever they
// stand, and each is left exactly once. What the page's own scripts put into the container (all
// that the container was not written with) stays, in its place before, between or after the
// messages; written is the container the open page was loaded with, for the first update after
// a load (later updates remember what they wrote). It begins with the scroll keeper, so a page
// without one gets it. It fails with "Missing transcript container" when either page has no
// container, and otherwise evaluates to the number of elements in the container whose ids begin
// with "m-".
QString script(const QString &html, const std::optional<QString> &searchID,
               bool forceScrollToBottom, const std::optional<QString> &written = std::nullopt);

// A script that brings the open page's container from the pieces shown to the pieces wanted by
// what changed alone: each removed piece goes, each changed one is brought up to date in place,
// each new one goes in beside its neighbour; the page's own nodes stay. Its size and the page's
// work follow what changed, not what is shown, beyond finding it (pieces shared with those shown
// compare at once). It scrolls as script() does and evaluates to the same count; it fails when a
// piece it names is not in the page. None when the pieces kept are not in the order shown (the
// whole container then goes).
std::optional<QString> piecesScript(const QList<TranscriptPagePiece> &shown,
                                    const QList<TranscriptPagePiece> &wanted,
                                    const std::optional<QString> &searchID,
                                    bool forceScrollToBottom);

// The container's markup of pieces, as a writer puts it: between its tags, the pieces in order.
QString joinedPieces(const QList<TranscriptPagePiece> &pieces);

// Whether two written containers hold the same. Pieces a writer kept from its write before are
// the very same text and compare at once, so this costs what changed, not what is shown.
bool sameContainer(const TranscriptPage &container, const TranscriptPage &other);

// A script that puts the message container of html, another chat's, in place of the open page's
// whole and leaves the page as loading it anew would: no reaction picker, selection or focus,
// scrolled to the search match when there is one, otherwise following the bottom. For a page
// without scripts of its own whose frame (everything around the container) reads the same for
// both chats. It fails and evaluates as script() does.
QString switchScript(const QString &html, const std::optional<QString> &searchID);

// True when current holds, after the last message that previous already had, an outgoing
// sticker that previous did not have: the view then jumps to what the user just sent.
bool shouldFollowSentSticker(const QList<Message> &previous, const QList<Message> &current);

} // namespace TranscriptDOMUpdate
