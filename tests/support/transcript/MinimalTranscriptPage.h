#pragma once

#include "transcript/TranscriptPageSource.h"

#include <QString>

// A small page writer that keeps the transcript page contract: a "transcript" container, one
// "m-" element per message (outlined when it is the search match), document links, reaction
// badges and an "actions" group per message, and "<head>" written exactly. Pictures go in
// through the "quorvex-media" scheme. headExtra is added to the head.
TranscriptPage minimalTranscriptPage(const TranscriptPageRequest &request,
                                     const QString &headExtra = {});

// Messages "1" … "count", alternating incoming and outgoing, with some text each.
QList<Message> minimalTranscriptMessages(int count, int firstID = 1);
