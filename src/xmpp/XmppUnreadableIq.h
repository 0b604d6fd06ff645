#pragma once

#include "xmpp/XmlElement.h"

#include <optional>

// What a client owes for an iq stanza from the server that it could not read (the reader skipped
// it, keeping only its own tag): a request is still owed an answer (RFC 6120), and the app's own
// request still waits for the result that went unread.
class XmppUnreadableIq {
public:
  // The error that refuses a request (get or set), addressed to its sender; none for other types.
  static std::optional<XmlElement> refusal(const XmlElement &iq);
  // An error result that fails the request an unread result answers, from the same sender; none
  // when the stanza is no result.
  static std::optional<XmlElement> failedResult(const XmlElement &iq);
};
