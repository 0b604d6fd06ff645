#pragma once

#include "platform/Preferences.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Keeps one chat history as JSON bytes under one preferences key K and makes sure a stored
// history that no longer decodes is never lost: loading sets undecodable bytes aside under
// K + ".unreadable" (later, different ones under K + ".unreadable.2", ".3", ...) and falls
// back to K + ".backup", the value K held before the last save while it still decoded.
//
// Only data items (byte arrays) count as stored: a key holding text, a number or a list reads
// as nothing stored. A caller whose load failed must stop saving that history until it loads
// again, or its next save would cover the undecodable value without a backup of it.
namespace PreservedHistory {

inline constexpr auto backupSuffix = ".backup";
inline constexpr auto unreadableSuffix = ".unreadable";

// How one history type travels as bytes. Each function returns nothing and sets *error (a
// description a user may read) when it fails.
template <typename T> struct Codec {
  std::function<std::optional<QByteArray>(const T &, QString *error)> encode;
  std::function<std::optional<T>(const QByteArray &, QString *error)> decode;
};

template <typename T> struct LoadResult {
  std::optional<T> value; // absent when neither K nor its backup decodes
  QString error;          // then: why K did not decode
};

// The data item under key, or nothing when the key is absent or holds another kind of value.
std::optional<QByteArray> storedData(const Preferences &preferences, const QString &key);

// Keeps bytes of K that did not decode: under K + ".unreadable" when that holds no data yet,
// otherwise under the next free K + ".unreadable.N" (N from 2), unless one of those keys
// already holds exactly these bytes.
void preserveUnreadable(Preferences &preferences, const QString &key, const QByteArray &bytes);

// The stored value, else the backup when K does not decode, else `empty` when nothing is
// stored. Fails with K's error when neither K nor its backup decodes. K is never changed.
template <typename T>
LoadResult<T> load(const QString &key, Preferences &preferences, const T &empty,
                   const Codec<T> &codec) {
  const std::optional<QByteArray> stored = storedData(preferences, key);
  if (!stored)
    return {empty, {}};
  QString error;
  if (std::optional<T> value = codec.decode(*stored, &error))
    return {std::move(value), {}};
  preserveUnreadable(preferences, key, *stored);
  if (const auto backup = storedData(preferences, key + QLatin1String(backupSuffix))) {
    QString ignored;
    if (std::optional<T> value = codec.decode(*backup, &ignored))
      return {std::move(value), {}};
  }
  return {std::nullopt, error};
}

// Stores the value under K, first copying K's current value to the backup when it decodes.
// Fails, writing nothing, only when the value cannot be encoded; returns that error.
template <typename T>
std::optional<QString> save(const T &value, const QString &key, Preferences &preferences,
                            const Codec<T> &codec) {
  QString error;
  const std::optional<QByteArray> encoded = codec.encode(value, &error);
  if (!encoded)
    return error;
  if (const auto previous = storedData(preferences, key)) {
    QString ignored;
    if (codec.decode(*previous, &ignored))
      preferences.setBytes(key + QLatin1String(backupSuffix), *previous);
  }
  preferences.setBytes(key, *encoded);
  return std::nullopt;
}

} // namespace PreservedHistory
