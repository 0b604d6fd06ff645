/*
 * Runs a job per key on a small pool: read the bytes from the store, decode them and leave the
 * result for take(). The map of pending jobs belongs to the calling thread, while the flags and
 * value inside a job are guarded by the mutex. Reading and decoding happen outside the lock, so
 * callers are not held up by another key's decode.
 */
#include "platform/PreferenceDataPrefetch.h"

#include <algorithm>
#include <thread>
#include <vector>

PreferenceDataPrefetch::PreferenceDataPrefetch(const PreferenceDataFiles &files) : files_(files) {
  pool_.setMaxThreadCount(threadCount());
  // The values are decoded at start; threads kept idle would keep their heaps' caches.
  pool_.setExpiryTimeout(0);
}

PreferenceDataPrefetch::~PreferenceDataPrefetch() {
  {
    const std::lock_guard lock(mutex_);
    // Jobs that have not begun return as soon as they see this flag; those under way run to their
    // end, and waitForDone() waits for them.
    for (const Pending &pending : std::as_const(pending_))
      pending.job->wanted = false;
  }
  pool_.waitForDone();
}

int PreferenceDataPrefetch::threadCount() {
  // hardware_concurrency() may return 0 when the count is unknown, which gives 2 here; 16 cores
  // give 4.
  return int(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
}

void PreferenceDataPrefetch::start(const QString &key, Decode decode) {
  if (pending_.contains(key))
    return;
  std::optional<PreferenceDataFiles::FileRead> bytes = files_.fileRead(key);
  if (!bytes)
    return;
  auto job = std::make_shared<Job>();
  job->bytes = std::move(*bytes);
  job->decode = std::move(decode);
  pending_.insert(key, {job->bytes.revision, job});
  pool_.start([this, job] { run(*job); });
}

void PreferenceDataPrefetch::run(Job &job) {
  {
    const std::lock_guard lock(mutex_);
    if (!job.wanted)
      return;
    job.begun = true;
  }
  std::optional<std::any> value; // a value nobody wants is freed after the lock
  if (const std::optional<QByteArray> read = files_.read(job.bytes))
    value = job.decode(*read);
  const std::lock_guard lock(mutex_);
  job.done = true;
  if (job.wanted)
    job.value = std::move(value);
  finished_.notify_all();
}

std::optional<std::any> PreferenceDataPrefetch::take(const QString &key) {
  const auto found = pending_.constFind(key);
  if (found == pending_.cend())
    return std::nullopt;
  const Pending pending = *found;
  pending_.erase(found);
  // Written meanwhile: what was read is not what the key holds.
  const bool current = files_.revision(key) == pending.revision;
  std::optional<std::any> value; // freed after the lock
  std::unique_lock lock(mutex_);
  Job &job = *pending.job;
  // Clearing wanted under the same lock that run() takes to set begun ensures that the caller and
  // a pool thread do not both decode a job left to the caller.
  if (!job.begun || !current) {
    value = unwanted(job);
    return std::nullopt;
  }
  // This wait ends even when the read or the decode gave nothing: run() sets done either way, and
  // the empty value is returned.
  finished_.wait(lock, [&job] { return job.done; });
  return std::exchange(job.value, std::nullopt);
}

void PreferenceDataPrefetch::drop(const QString &prefix) {
  std::vector<std::optional<std::any>> values; // freed after the lock
  const std::lock_guard lock(mutex_);
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!it.key().startsWith(prefix)) {
      ++it;
      continue;
    }
    values.push_back(unwanted(*it->job));
    it = pending_.erase(it);
  }
}

std::optional<std::any> PreferenceDataPrefetch::unwanted(Job &job) {
  job.wanted = false;
  return std::exchange(job.value, std::nullopt);
}
