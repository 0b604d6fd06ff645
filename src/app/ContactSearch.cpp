/*
 * Filters and sorts contacts into new lists, leaving the caller's lists as they were; both match
 * functions go through contains(), so an empty search returns every contact.
 */
#include "app/ContactSearch.h"

#include <QCollator>
#include <algorithm>

namespace ContactSearch {

bool contains(const QString &text, const QString &search) {
  return search.isEmpty() || text.contains(search, Qt::CaseInsensitive);
}

QList<ContactChoice> telegramMatches(const QList<ContactChoice> &contacts, const QString &search) {
  QList<ContactChoice> matches;
  for (const ContactChoice &contact : contacts)
    if (contains(contact.name, search) || contains(contact.username, search))
      matches.append(contact);
  return matches;
}

QList<JabberContact> jabberMatches(const QList<JabberContact> &contacts, const QString &search) {
  QList<JabberContact> matches;
  for (const JabberContact &contact : contacts)
    if (contains(contact.displayName, search) || contains(contact.jid, search))
      matches.append(contact);
  return matches;
}

QList<JabberContact> rosterOrder(QList<JabberContact> contacts) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(contacts.begin(), contacts.end(),
                   [&collator](const JabberContact &a, const JabberContact &b) {
                     // Presence decides before the name, so an online "Zoe" comes ahead of an
                     // offline "Adam". Two contacts with the same presence fall through to the
                     // collator, and equal names give false both ways, as the sort requires.
                     if (a.isOnline != b.isOnline)
                       return a.isOnline;
                     return collator.compare(a.displayName, b.displayName) < 0;
                   });
  return contacts;
}

} // namespace ContactSearch
