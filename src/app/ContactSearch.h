#pragma once

#include "core/ChatModel.h"
#include "jabber/JabberContact.h"

#include <QList>
#include <QString>

// How the contact lists search and order what the sessions hold. Letter case is ignored,
// accents are not; the search text is used as given (the callers decide about trimming).
namespace ContactSearch {

// Whether text holds search, ignoring letter case; an empty search is in every text.
bool contains(const QString &text, const QString &search);

// The Telegram contacts whose name, or else username, holds the search, in their order.
QList<ContactChoice> telegramMatches(const QList<ContactChoice> &contacts, const QString &search);
// The Jabber contacts whose display name, or else address, holds the search, in roster order.
QList<JabberContact> jabberMatches(const QList<JabberContact> &contacts, const QString &search);

// Online contacts first, then by display name ignoring case in the user's locale; contacts
// that compare equal keep their roster order.
QList<JabberContact> rosterOrder(QList<JabberContact> contacts);

} // namespace ContactSearch
