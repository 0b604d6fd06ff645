/*
 * Swaps long-kept bytes for their deflated form and back. handOut() gives unchanged bytes out
 * once, and adopt() takes the result made from them. edit() returns to plain bytes before a
 * change.
 */
#include "core/DeflatableBytes.h"

DeflatedBatch::DeflatedBatch(const QByteArrayList &plain,
                             const QList<DataPieces::Deflated> &deflated)
    : plain_(plain), deflated_(deflated) {
  index_.reserve(plain_.size());
  for (qsizetype i = 0; i < plain_.size() && i < deflated_.size(); ++i)
    index_.insert(plain_[i].constData(), i);
}

const DataPieces::Deflated *DeflatedBatch::find(const QByteArray &plain) const {
  // Looked up by the data's address, not its content: plain_ shares the buffer, so an edit
  // meanwhile detaches to another address and misses.
  const auto found = index_.constFind(plain.constData());
  if (found == index_.cend() || plain_[*found].size() != plain.size())
    return nullptr;
  return &deflated_[*found];
}

QByteArray &DeflatableBytes::edit() {
  // Lets the next handOut() offer the bytes again.
  handedOut_ = false;
  if (deflated_) {
    // Deflated here from these very bytes: they inflate.
    plain_ = DataPieces::inflate(*deflated_).value_or(QByteArray());
    deflated_.reset();
  }
  return plain_;
}

void DeflatableBytes::appendTo(DataPieces &pieces) const {
  if (deflated_)
    pieces.append(*deflated_);
  else
    pieces.append(plain_);
}

std::optional<QByteArray> DeflatableBytes::handOut() {
  if (deflated_ || handedOut_)
    return std::nullopt;
  handedOut_ = true;
  return plain_;
}

void DeflatableBytes::adopt(const DeflatedBatch &batch) {
  if (deflated_)
    return;
  if (const DataPieces::Deflated *found = batch.find(plain_)) {
    deflated_ = *found;
    plain_ = QByteArray();
  }
}
