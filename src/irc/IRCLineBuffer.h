#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Received bytes not yet cut into lines. Only CR LF ends a line; a lone CR or LF stays inside
// it. Lines are decoded as UTF-8 only once complete, so a character split across two chunks
// arrives whole.
class IRCLineBuffer {
public:
  // The longest line, CR LF not counted; a longer one fails the connection, whether it is
  // still waiting for its line end or arrived whole (how TCP cut it must not matter).
  static constexpr qsizetype maximumPendingBytes = 65536;

  void append(const QByteArray &bytes);
  // The next complete line without its CR LF (invalid UTF-8 replaced by U+FFFD), or none. Once
  // an oversized line is met no further line is given.
  std::optional<QString> takeLine();
  // Bytes held after the complete lines were taken out.
  qsizetype pendingSize() const { return bytes_.size() - start_; }
  // Whether the lines taken so far are followed by one over the limit, complete or not.
  bool oversized() const;
  void clear();

private:
  // Lines are read from start_ onwards and the consumed front is dropped in one move when the
  // next chunk arrives, so cutting many short lines from one chunk costs no copying per line.
  QByteArray bytes_;
  qsizetype start_ = 0;
  // Where the search for CR LF resumes: everything before it was searched already.
  qsizetype searched_ = 0;
  bool oversizedLine_ = false; // a complete line over the limit was met
};
