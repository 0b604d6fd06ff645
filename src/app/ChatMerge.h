#pragma once

#include "core/ChatModel.h"

#include <QList>

// The one chat list the window shows, joined from the three networks' lists: pinned chats
// first, then the latest activity first, then by id; chats equal in all three keep the order
// they were given in (Telegram, then Jabber, then IRC).
namespace ChatMerge {

// Whether chat a goes before chat b.
bool before(const Chat &a, const Chat &b);
QList<Chat> merged(const QList<Chat> &telegram, const QList<Chat> &jabber, const QList<Chat> &irc);

} // namespace ChatMerge
