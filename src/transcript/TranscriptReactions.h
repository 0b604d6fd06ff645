#pragma once

#include "core/ChatModel.h"

#include <QString>
#include <QStringList>

namespace TranscriptReactions {

// The reaction picker's emoji, in the order it shows them.
const QStringList &choices();

// The message's reaction badges: a "quorvex-reactions" group of "quorvex-reaction" buttons
// carrying data-reaction and data-message-id, one per reaction with a count above 0; the empty
// text when none remains. Emoji and ids are escaped.
QString badges(const Message &message);

} // namespace TranscriptReactions
