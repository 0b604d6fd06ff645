/*
 * Carries out file writes, links and removals one at a time on a single thread, from a queue that
 * keeps at most one waiting job per key. Callers add jobs under the mutex; run() takes one,
 * performs it with the lock released and records the outcome under the lock again. onDisk_ maps a
 * key to the revision its file holds, which lets a copy be a link and lets readers check a file.
 * Results are collected in failures_ and written_ until the owner takes them, and settled_ tells
 * it that there is something to take.
 */
#include "platform/PreferenceDataWriter.h"

#include "platform/HeapTrim.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Each data file written, with its size: off unless asked for.
Q_LOGGING_CATEGORY(preferenceWrites, "quorvex.preferences", QtInfoMsg)

// The name a link is made under before it replaces its target; not a ".value" file, so a
// leftover of an interrupted copy is never taken for a key.
constexpr QLatin1StringView dataLinkSuffix(".link");

bool linkInPlace(const QString &source, const QString &target) {
  const QByteArray from = QFile::encodeName(source);
  const QByteArray to = QFile::encodeName(target);
  // link() fails when its new name exists, so a leftover staging name is removed first. The rename
  // then swaps the target in one step, and a reader finds either the old file or the new one.
  const QByteArray staging = to + dataLinkSuffix.latin1();
  ::unlink(staging.constData());
  if (::link(from.constData(), staging.constData()) != 0)
    return false;
  if (std::rename(staging.constData(), to.constData()) == 0)
    return true;
  ::unlink(staging.constData());
  return false;
}

constexpr qint64 compareChunkBytes = 64 * 1024;

// Whether the file at path holds exactly the joined pieces; read only when the sizes agree.
bool fileHolds(const QString &path, const DataPieces &pieces) {
  QFile file(path);
  // A missing file has size 0 and so matches an empty value here, but then it fails to open; the
  // empty file still gets written.
  if (file.size() != pieces.size() || !file.open(QIODevice::ReadOnly))
    return false;
  QByteArray chunk;
  const bool same = pieces.forEach([&file, &chunk](QByteArrayView piece) {
    // Each step advances by what was really read: a piece of 150 KiB takes reads of 64, 64 and 22
    // KiB, and a short read just adds a step.
    for (qsizetype at = 0; at < piece.size(); at += chunk.size()) {
      chunk = file.read(std::min<qint64>(compareChunkBytes, piece.size() - at));
      if (chunk.isEmpty() ||
          std::memcmp(chunk.constData(), piece.data() + at, size_t(chunk.size())) != 0)
        return false;
    }
    return true;
  });
  return same && file.atEnd();
}

} // namespace

// The thread starts running during construction and uses the other members at once, so thread_ has
// to be initialised after them.
PreferenceDataWriter::PreferenceDataWriter(QString folder, std::function<void()> settled)
    : folder_(std::move(folder)), settled_(std::move(settled)), thread_([this] { run(); }) {}

// Jobs still queued are performed before join() returns, because run() leaves its loop only when
// order_ is empty.
PreferenceDataWriter::~PreferenceDataWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  thread_.join();
}

void PreferenceDataWriter::write(Write write) {
  // Copied before the move, since write.key would no longer be reliable beside the moved write.
  const QString key = write.key;
  queue(key, Job{false, std::move(write)});
}

void PreferenceDataWriter::remove(const QString &key, const QString &path) {
  Write target;
  target.key = key;
  target.path = path;
  queue(key, Job{true, std::move(target)});
}

void PreferenceDataWriter::queue(const QString &key, Job job) {
  {
    std::lock_guard lock(mutex_);
    // A key already waiting keeps its place and its older job is replaced: two quick writes cost
    // one file, and a removal after a write leaves just the removal.
    if (!pending_.contains(key))
      order_.append(key);
    // Moved in: a copy left in `job` would share the pieces until this returns, after the
    // writer may have written them.
    pending_[key] = std::move(job);
  }
  queued_.notify_one();
}

void PreferenceDataWriter::noteOnDisk(const QString &key, quint64 content) {
  std::lock_guard lock(mutex_);
  onDisk_.insert(key, content);
}

bool PreferenceDataWriter::holds(const QString &key, quint64 content) {
  std::lock_guard lock(mutex_);
  const auto found = onDisk_.constFind(key);
  return found != onDisk_.cend() && *found == content;
}

QHash<QString, quint64> PreferenceDataWriter::takeWritten() {
  std::lock_guard lock(mutex_);
  // Emptying written_ also re-arms the notice: run() calls settled_ for a success only when this
  // map was empty before it.
  return std::exchange(written_, {});
}

QList<PreferenceDataWriter::Failure> PreferenceDataWriter::waitForWrites() {
  std::unique_lock lock(mutex_);
  // An empty order_ is not enough, as the job under way has already been taken from it.
  idle_.wait(lock, [this] { return order_.isEmpty() && !busy_; });
  return std::exchange(failures_, {});
}

QList<PreferenceDataWriter::Failure> PreferenceDataWriter::takeFailures() {
  std::lock_guard lock(mutex_);
  return std::exchange(failures_, {});
}

void PreferenceDataWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !order_.isEmpty(); });
    if (order_.isEmpty())
      return;
    QString key = order_.takeFirst();
    // A value that must follow another's write lets that one go first.
    const QString first = pending_.value(key).write.after;
    // With A to follow B and the order [A, B], B is taken out, A goes back to the front and B runs
    // now. On the next round B is no longer pending, so A runs.
    if (!first.isEmpty() && pending_.contains(first)) {
      order_.removeOne(first);
      order_.prepend(key);
      key = first;
    }
    Job job = pending_.take(key);
    const QString &after = job.write.after;
    // A blocked job fails without touching its file. finish() then adds its own key to
    // failedKeys_, which in turn blocks a job that must follow it.
    const bool blocked = !after.isEmpty() && failedKeys_.contains(after);
    // Looked up here because perform() runs without the lock that guards onDisk_.
    const quint64 sourceOnDisk = onDisk_.value(job.write.source);
    // While the file changes it holds no known value (see holds); it keeps the one it had when
    // the job fails.
    const std::optional<quint64> held =
        onDisk_.contains(key) ? std::optional(onDisk_.take(key)) : std::nullopt;
    busy_ = true;
    lock.unlock();

    QString reason;
    const bool done = !blocked && perform(job, sourceOnDisk, &reason);
    if (blocked)
      reason = QStringLiteral("\"%1\" must be written first and could not be").arg(after);

    lock.lock();
    // Worked out before finish(), which adds this key to written_.
    const bool firstWritten = done && !job.remove && written_.isEmpty();
    finish(key, job, done, reason);
    if (!done && held)
      onDisk_.insert(key, *held);
    // What only this write held goes now: the caller may have let go of its pieces first.
    const qsizetype freed = job.write.pieces.soleBytes();
    job.write.pieces = DataPieces();
    HeapTrim::afterFreeing(freed);
    busy_ = false;
    if (order_.isEmpty())
      idle_.notify_all();
    // Called without the lock, so that the callback can call back into the writer, whose methods
    // take the same mutex.
    if ((!done || firstWritten) && settled_) {
      lock.unlock();
      settled_();
      lock.lock();
    }
  }
}

bool PreferenceDataWriter::perform(const Job &job, quint64 sourceOnDisk, QString *reason) const {
  const Write &write = job.write;
  if (job.remove) {
    QFile file(write.path);
    // A file that is already gone counts as removed.
    if (!file.exists() || file.remove())
      return true;
    *reason = QStringLiteral("could not remove %1: %2").arg(write.path, file.errorString());
    return false;
  }
  // A source unknown to onDisk_ gives 0, so content 0 is ruled out; otherwise two unknowns would
  // pass for a match.
  const bool sourceHolds =
      !write.source.isEmpty() && write.content != 0 && sourceOnDisk == write.content;
  // If the link cannot be made, the bytes are written out below instead, from the pieces or from
  // the source's file.
  if (sourceHolds && linkInPlace(write.sourcePath, write.path))
    return true;
  // A copy handed over without its bytes has them in its source's file only.
  const bool fromSource = write.pieces.isEmpty() && !write.source.isEmpty();
  if (fromSource && !sourceHolds) {
    *reason = QStringLiteral("could not copy to %1: %2 no longer holds the value")
                  .arg(write.path, write.sourcePath);
    return false;
  }
  if (!fromSource && fileHolds(write.path, write.pieces))
    return true;
  if (!QDir().mkpath(folder_)) {
    *reason = QStringLiteral("could not create %1").arg(folder_);
    return false;
  }
  // Made beside the target, because rename() cannot move a file to another file system. Until the
  // rename succeeds, auto-removal deletes it on each early return.
  QTemporaryFile file(write.path + QStringLiteral(".XXXXXX"));
  file.setAutoRemove(true);
  bool written = file.open();
  qint64 bytes = 0;
  if (fromSource) {
    QFile source(write.sourcePath);
    written = written && source.open(QIODevice::ReadOnly);
    while (written && !source.atEnd()) {
      const QByteArray chunk = source.read(compareChunkBytes);
      written = !chunk.isEmpty() && file.write(chunk) == chunk.size();
      bytes += chunk.size();
    }
  }
  written = written && write.pieces.forEach([&file, &bytes](QByteArrayView piece) {
    bytes += piece.size();
    return file.write(piece.data(), piece.size()) == piece.size();
  });
  // Flushed before the rename, or bytes still in Qt's buffer would be missing from the file that
  // takes the target's name.
  if (!written || !file.flush()) {
    *reason = QStringLiteral("could not write %1: %2").arg(write.path, file.errorString());
    return false;
  }
  if (std::rename(QFile::encodeName(file.fileName()).constData(),
                  QFile::encodeName(write.path).constData()) != 0) {
    *reason = QStringLiteral("could not replace %1: %2")
                  .arg(write.path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  file.setAutoRemove(false);
  qCDebug(preferenceWrites) << "wrote" << write.path << bytes << "bytes";
  bytesWritten_.fetch_add(bytes, std::memory_order_relaxed);
  return true;
}

// Called with the lock held. A failed key stays in failedKeys_ until a later job for it succeeds.
void PreferenceDataWriter::finish(const QString &key, const Job &job, bool done,
                                  const QString &reason) {
  if (!done) {
    failedKeys_.insert(key);
    failures_.append(Failure{key, reason});
    return;
  }
  failedKeys_.remove(key);
  if (job.remove) {
    onDisk_.remove(key);
    // Dropped so that the owner is not told of a written value whose file has since been removed.
    written_.remove(key);
  } else {
    onDisk_.insert(key, job.write.content);
    written_.insert(key, job.write.content);
  }
}
