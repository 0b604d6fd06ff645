#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

// How the networks that keep their own history (Jabber, IRC) show a stored message.
namespace StoredMessageDisplay {

// The time of day in the user's locale's short form, in the system's time zone.
QString timeText(const QDateTime &date);
// The UUID the message's own id spells, in its standard 36-character form only; a fresh random
// one for any other id (a hand-edited history), which must not stop the chat from showing.
QUuid senderID(const QString &messageID);

} // namespace StoredMessageDisplay
