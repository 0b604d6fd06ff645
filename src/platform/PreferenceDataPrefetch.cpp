#include "platform/PreferenceDataPrefetch.h"

#include <algorithm>

PreferenceDataPrefetch::~PreferenceDataPrefetch() {
  {
    const std::lock_guard lock(mutex_);
    queue_.clear();
    for (const Pending &pending : std::as_const(pending_))
      pending.job->wanted = false;
  }
  for (std::thread &thread : threads_)
    thread.join();
}

int PreferenceDataPrefetch::threadCount() {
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
  const std::lock_guard lock(mutex_);
  queue_.push_back(job);
  if (working_ < threadCount()) {
    ++working_;
    threads_.emplace_back([this] { work(); });
  }
}

// Takes the queued jobs one after the other until none is left.
void PreferenceDataPrefetch::work() {
  std::unique_lock lock(mutex_);
  while (!queue_.empty()) {
    const std::shared_ptr<Job> job = queue_.front();
    queue_.pop_front();
    job->begun = true;
    lock.unlock();
    std::optional<std::any> value;
    if (const std::optional<QByteArray> read = files_.read(job->bytes))
      value = job->decode(*read);
    lock.lock();
    job->done = true;
    if (job->wanted)
      job->value = std::move(value);
    finished_.notify_all();
    // A value nobody wants is freed without the lock.
    lock.unlock();
    value.reset();
    lock.lock();
  }
  --working_;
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
  if (!job.begun) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), pending.job));
    return std::nullopt;
  }
  if (!current) {
    value = unwanted(job);
    return std::nullopt;
  }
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
    const auto queued = std::find(queue_.begin(), queue_.end(), it->job);
    if (queued != queue_.end())
      queue_.erase(queued);
    values.push_back(unwanted(*it->job));
    it = pending_.erase(it);
  }
}

std::optional<std::any> PreferenceDataPrefetch::unwanted(Job &job) {
  job.wanted = false;
  return std::exchange(job.value, std::nullopt);
}
