#include "transcript/BoundedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read in pieces, so that a cap far above the file's real size allocates nothing up front.
constexpr qint64 boundedFileChunk = 64 * 1024;

BoundedFile::Contents boundedFileFailed(BoundedFile::Failure failure, int systemError = 0) {
  return {{}, failure, systemError};
}

BoundedFile::Contents boundedFileSystemFailure(int systemError) {
  return boundedFileFailed(systemError == ENOENT || systemError == ENOTDIR
                               ? BoundedFile::Failure::missing
                               : BoundedFile::Failure::unreadable,
                           systemError);
}

class BoundedFileDescriptor {
public:
  explicit BoundedFileDescriptor(int fd) : fd_(fd) {}
  ~BoundedFileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  BoundedFileDescriptor(const BoundedFileDescriptor &) = delete;
  BoundedFileDescriptor &operator=(const BoundedFileDescriptor &) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

} // namespace

namespace BoundedFile {

QString Contents::reason(qint64 cap) const {
  if (!failure)
    return {};
  switch (*failure) {
  case Failure::notRegular:
    return QStringLiteral("it is not a regular file");
  case Failure::tooLarge:
    return QStringLiteral("it is larger than %1 bytes").arg(cap);
  case Failure::missing:
  case Failure::unreadable:
    break;
  }
  return QString::fromLocal8Bit(std::strerror(systemError));
}

Contents read(const QString &path, qint64 cap) {
  const QByteArray name = QFile::encodeName(path);
  struct stat before {};
  if (::stat(name.constData(), &before) != 0)
    return boundedFileSystemFailure(errno);
  if (!S_ISREG(before.st_mode))
    return boundedFileFailed(Failure::notRegular);
  if (before.st_size > cap)
    return boundedFileFailed(Failure::tooLarge);

  // Should a pipe or device take the file's place after the check, opening it without delay
  // returns at once instead of waiting for a writer; the descriptor is checked again below.
  const BoundedFileDescriptor file(
      ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0)
    return boundedFileSystemFailure(errno);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0)
    return boundedFileSystemFailure(errno);
  if (!S_ISREG(opened.st_mode))
    return boundedFileFailed(Failure::notRegular);

  QByteArray bytes;
  while (bytes.size() <= cap) {
    const qint64 wanted = std::min(boundedFileChunk, cap + 1 - bytes.size());
    const qsizetype at = bytes.size();
    bytes.resize(at + wanted);
    const ssize_t got = ::read(file.get(), bytes.data() + at, static_cast<size_t>(wanted));
    if (got < 0) {
      if (errno == EINTR) {
        bytes.resize(at);
        continue;
      }
      return boundedFileSystemFailure(errno);
    }
    bytes.resize(at + got);
    if (got == 0)
      break;
  }
  if (bytes.size() > cap)
    return boundedFileFailed(Failure::tooLarge);
  return {bytes, std::nullopt, 0};
}

} // namespace BoundedFile
