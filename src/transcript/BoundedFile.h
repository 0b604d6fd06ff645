#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads a file that came from outside without trusting what stands at its path: only a regular
// file is read, never more than a cap, and a pipe or device put in its place cannot make the read
// wait or run on forever.
namespace BoundedFile {

enum class Failure {
  missing,    // nothing at the path
  notRegular, // a folder, pipe, socket or device
  tooLarge,   // more bytes than the cap
  unreadable, // the system refused to open or read it
};

struct Contents {
  QByteArray bytes; // the whole file when there is no failure
  std::optional<Failure> failure;
  int systemError = 0; // errno of a missing or unreadable file

  // Why the file was not read, in words for a log or an error message: the system's own for a
  // missing or unreadable file. Empty when it was read.
  QString reason(qint64 cap) const;
};

// The file at path (links followed) when it is a regular file of at most cap bytes. Its size is
// checked before opening and again by reading at most cap + 1 bytes, since it may grow between.
Contents read(const QString &path, qint64 cap);

} // namespace BoundedFile
