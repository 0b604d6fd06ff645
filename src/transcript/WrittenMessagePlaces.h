#pragma once

#include "core/ChatModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// Where the messages of a write stood among those written before, for a writer that takes what
// did not change. Messages mostly stand where they stood, one or two more at the end: each is
// looked for right after the one found before, and by its id (all of them hashed once) only where
// it is not there, so that a write of a chat as it was costs no lookup.
class WrittenMessagePlaces {
public:
  explicit WrittenMessagePlaces(const QList<Message> &before) : before_(before) {}

  // The index of the message with the id among those written before, or -1.
  qsizetype find(const QString &id) {
    if (before_.isEmpty())
      return -1;
    qsizetype at = -1;
    if (next_ < before_.size() && before_[next_].id == id) {
      at = next_;
    } else {
      if (!byID_) {
        byID_.emplace();
        byID_->reserve(before_.size());
        for (qsizetype index = 0; index < before_.size(); ++index)
          byID_->insert(before_[index].id, index);
      }
      at = byID_->value(id, -1);
    }
    if (at >= 0)
      next_ = at + 1;
    return at;
  }

private:
  const QList<Message> &before_;
  std::optional<QHash<QString, qsizetype>> byID_;
  qsizetype next_ = 0;
};
