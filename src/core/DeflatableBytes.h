#pragma once

#include "platform/DataPieces.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <optional>

// Deflated forms made of bytes that were handed out, found by the bytes they were made of:
// bytes changed since they were handed out are other bytes and find nothing.
class DeflatedBatch {
public:
  DeflatedBatch(const QByteArrayList &plain, const QList<DataPieces::Deflated> &deflated);
  const DataPieces::Deflated *find(const QByteArray &plain) const;

private:
  QByteArrayList plain_; // holds the bytes, so that no other bytes take their place meanwhile
  QList<DataPieces::Deflated> deflated_;
  QHash<const char *, qsizetype> index_;
};

// A part of a history's encoding kept for a long time: plain while it changes, deflated once
// it was handed out for deflating and its deflated form came back before it changed again.
class DeflatableBytes {
public:
  DeflatableBytes() = default;
  explicit DeflatableBytes(QByteArray plain) : plain_(std::move(plain)) {}

  // The plain bytes, to be changed: inflated first when deflated.
  QByteArray &edit();
  // The bytes while plain; null while deflated.
  const QByteArray &plain() const { return plain_; }
  bool isDeflated() const { return deflated_.has_value(); }
  qsizetype size() const { return deflated_ ? deflated_->size : plain_.size(); }
  void appendTo(DataPieces &pieces) const;

  // The plain bytes when they were not handed out since they last changed; from then on they
  // count as handed out.
  std::optional<QByteArray> handOut();
  // Holds the deflated form the batch has of these bytes, when it has one.
  void adopt(const DeflatedBatch &batch);

private:
  QByteArray plain_;
  std::optional<DataPieces::Deflated> deflated_;
  bool handedOut_ = false;
};
