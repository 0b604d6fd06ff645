#include "platform/PreferenceDataPrefetch.h"

PreferenceDataPrefetch::~PreferenceDataPrefetch() {
  for (const Pending &pending : std::as_const(pending_))
    letGo(*pending.slot);
  for (std::thread &thread : threads_)
    thread.join();
}

void PreferenceDataPrefetch::start(const QString &key, Decode decode) {
  if (pending_.contains(key))
    return;
  const std::optional<PreferenceDataFiles::FileRead> bytes = files_.fileRead(key);
  if (!bytes)
    return;
  auto slot = std::make_shared<Slot>();
  pending_.insert(key, {bytes->revision, slot});
  threads_.emplace_back([&files = files_, bytes = *bytes, decode = std::move(decode), slot] {
    std::optional<std::any> value;
    if (const std::optional<QByteArray> read = files.read(bytes))
      value = decode(*read);
    const std::lock_guard lock(slot->mutex);
    slot->done = true;
    if (slot->wanted)
      slot->value = std::move(value);
    slot->finished.notify_all();
    // A value nobody wants is freed as `value` goes, after the lock.
  });
}

std::optional<std::any> PreferenceDataPrefetch::take(const QString &key) {
  const auto found = pending_.constFind(key);
  if (found == pending_.cend())
    return std::nullopt;
  const Pending pending = *found;
  pending_.erase(found);
  if (files_.revision(key) != pending.revision) {
    letGo(*pending.slot); // written meanwhile: what was read is not what the key holds
    return std::nullopt;
  }
  std::unique_lock lock(pending.slot->mutex);
  pending.slot->finished.wait(lock, [&slot = *pending.slot] { return slot.done; });
  return std::exchange(pending.slot->value, std::nullopt);
}

void PreferenceDataPrefetch::drop(const QString &prefix) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!it.key().startsWith(prefix)) {
      ++it;
      continue;
    }
    letGo(*it->slot);
    it = pending_.erase(it);
  }
}

void PreferenceDataPrefetch::letGo(Slot &slot) {
  std::optional<std::any> unwanted; // freed after the lock
  const std::lock_guard lock(slot.mutex);
  slot.wanted = false;
  unwanted.swap(slot.value);
}
