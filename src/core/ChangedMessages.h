#pragma once

#include <QHash>
#include <QString>
#include <algorithm>

// Conversations changed since their history was last encoded, each with the first of its
// messages that may differ (its size when only messages were added or none changed), as the
// history encoders are told.
using ChangedMessages = QHash<QString, qsizetype>;

// Notes that the conversation of key changed from its message `first` on, keeping the earliest.
inline void noteChangedMessages(ChangedMessages &changes, const QString &key, qsizetype first) {
  const auto known = changes.find(key);
  if (known == changes.end())
    changes.insert(key, first);
  else
    *known = std::min(*known, first);
}
