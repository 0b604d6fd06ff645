#pragma once

#include <QList>
#include <QString>
#include <QUuid>

// One row of the channel editor. The id is what keeps a row the same row on screen while its
// name is being typed, so rows are never compared as a whole.
struct IRCChannelDraft {
  QUuid id = QUuid::createUuid();
  QString name; // as typed: may be empty, not checked or normalised here

  // The rows for an account's channel field, one per channel the field names, each with a new
  // id. A field that names no channel still gives one empty row to type into.
  static QList<IRCChannelDraft> rows(const QString &channelField);
};
