/*
 * Turns a channel field into editor rows, leaving it to IRCNames::channels to decide which names
 * the field holds.
 */
#include "irc/IRCChannelDraft.h"

#include "irc/IRCNames.h"

QList<IRCChannelDraft> IRCChannelDraft::rows(const QString &channelField) {
  QList<IRCChannelDraft> result;
  for (const QString &name : IRCNames::channels(channelField))
    result.append({QUuid::createUuid(), name});
  if (result.isEmpty())
    result.append({QUuid::createUuid(), QString()});
  return result;
}
