#pragma once

#include <QString>

struct Message;

// The quoted message above a reply, styled inline so that it looks alike on the built-in page
// and in every installed message style.
namespace TranscriptReply {

// Empty when the message replies to nothing. The quoted text shows the chosen emoticons.
QString html(const Message &message);

} // namespace TranscriptReply
