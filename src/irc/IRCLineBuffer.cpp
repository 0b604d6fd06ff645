#include "irc/IRCLineBuffer.h"

#include <cstring>

void IRCLineBuffer::append(const QByteArray &bytes) {
  if (start_ > 0) {
    bytes_.remove(0, start_);
    searched_ -= start_;
    start_ = 0;
  }
  bytes_.append(bytes);
}

std::optional<QString> IRCLineBuffer::takeLine() {
  if (oversizedLine_)
    return std::nullopt;
  const char *data = bytes_.constData();
  const qsizetype size = bytes_.size();
  // A CR at the very end may yet be followed by its LF: search again from it next time.
  qsizetype from = std::max(searched_, start_);
  while (from + 1 < size) {
    const void *found = std::memchr(data + from, '\r', size_t(size - from - 1));
    if (!found)
      break;
    const qsizetype cr = static_cast<const char *>(found) - data;
    if (data[cr + 1] == '\n') {
      if (cr - start_ > maximumPendingBytes) {
        oversizedLine_ = true;
        return std::nullopt;
      }
      QString line = QString::fromUtf8(data + start_, cr - start_);
      start_ = cr + 2;
      searched_ = start_;
      return line;
    }
    from = cr + 1;
  }
  searched_ = std::max(start_, size - 1);
  return std::nullopt;
}

bool IRCLineBuffer::oversized() const {
  if (oversizedLine_)
    return true;
  const qsizetype pending = pendingSize();
  // A CR just past the limit may be the first half of the line end; its LF decides.
  if (pending == maximumPendingBytes + 1 && bytes_.endsWith('\r'))
    return false;
  return pending > maximumPendingBytes;
}

void IRCLineBuffer::clear() {
  bytes_.clear();
  start_ = 0;
  searched_ = 0;
  oversizedLine_ = false;
}
