#pragma once

#include "platform/Preferences.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <any>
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
//
// One object per key remembers what K holds after its own load or save, and whether that
// decodes, so that a save moves the previous value to the backup without reading and decoding
// it again. When K holds anything else (first save in this object, or K written by someone
// else meanwhile) the save reads and decodes it once, as a fresh object would.
//
// The preferences write the files on a thread of their own: K's file is replaced only after
// the backup's is written, and a write that fails later is told by
// Preferences::dataWriteFailed; covers() says whether it concerns this history, writeError()
// describes it.
class PreservedHistory {
public:
  static constexpr auto backupSuffix = ".backup";
  static constexpr auto unreadableSuffix = ".unreadable";

  // How one history type travels as bytes. Each function returns nothing and sets *error (a
  // description a user may read) when it fails. Bytes that encode returns must decode: a
  // saved value is remembered as one that may become the backup.
  template <typename T> struct Codec {
    std::function<std::optional<QByteArray>(const T &, QString *error)> encode;
    std::function<std::optional<T>(const QByteArray &, QString *error)> decode;
  };

  template <typename T> struct LoadResult {
    std::optional<T> value; // absent when neither K nor its backup decodes
    QString error;          // then: why K did not decode
  };

  PreservedHistory(Preferences &preferences, QString key);

  const QString &key() const { return key_; }
  QString backupKey() const { return key_ + QLatin1String(backupSuffix); }

  // The stored value, else the backup when K does not decode, else `empty` when nothing is
  // stored. Fails with K's error when neither K nor its backup decodes. K is never changed.
  template <typename T> LoadResult<T> load(const T &empty, const Codec<T> &codec) {
    if (std::optional<std::any> decoded = preferences_.prefetch().take(key_)) {
      if (T *value = std::any_cast<T>(&*decoded)) {
        remember(true);
        return {std::move(*value), {}};
      }
    }
    const std::optional<QByteArray> stored = storedData(preferences_, key_);
    if (!stored) {
      remember(false);
      return {empty, {}};
    }
    QString error;
    if (std::optional<T> value = codec.decode(*stored, &error)) {
      remember(true);
      return {std::move(value), {}};
    }
    remember(false);
    // Bytes that could not be set aside must not be given up for the backup: the caller would
    // go on saving over them.
    if (!preserveUnreadable(preferences_, key_, *stored))
      return {std::nullopt, error};
    if (const auto backup = storedData(preferences_, backupKey())) {
      QString ignored;
      if (std::optional<T> value = codec.decode(*backup, &ignored))
        return {std::move(value), {}};
    }
    return {std::nullopt, error};
  }

  // Starts decoding the history under key beside the event loop, for a load of it soon after
  // (see PreferenceDataPrefetch). Bytes that do not decode are left to that load.
  template <typename T>
  static void prefetch(Preferences &preferences, const QString &key, const Codec<T> &codec) {
    preferences.prefetch().start(
        key, [decode = codec.decode](const QByteArray &bytes) -> std::optional<std::any> {
          QString ignored; // the load that finds nothing decodes them again, and tells
          std::optional<T> value = decode(bytes, &ignored);
          if (!value)
            return std::nullopt;
          return std::any(std::move(*value));
        });
  }
  // Whether key is one this class keeps beside a history's own (its backup, unreadable bytes).
  static bool isCompanionKey(const QString &key);

  // Stores the value under K, first copying K's current value to the backup when it decodes.
  // Fails, writing nothing, when the value cannot be encoded; fails also when the preferences
  // could not write the backup (K then keeps its value) or K. Returns the error.
  template <typename T> std::optional<QString> save(const T &value, const Codec<T> &codec) {
    QString error;
    const std::optional<QByteArray> encoded = codec.encode(value, &error);
    if (!encoded)
      return error;
    return saveEncoded(DataPieces{*encoded}, [&codec](const QByteArray &bytes) {
      QString ignored;
      return codec.decode(bytes, &ignored).has_value();
    });
  }

  // The second half of save for a caller that encoded the value itself, in pieces that are
  // joined only in the file (they must decode when joined); `decodes` is asked only about a
  // previous value this object does not know.
  std::optional<QString> saveEncoded(const DataPieces &encoded,
                                     const std::function<bool(const QByteArray &)> &decodes);

  // The size of the value the last successful save stored (0 before one).
  qsizetype savedSize() const { return savedSize_; }

  // Whether a data key the preferences could not write is K or its backup.
  bool covers(const QString &key) const { return key == key_ || key == backupKey(); }
  // The description of a failed write of key.
  static QString writeError(const QString &key);

  // One-off forms for a caller without an object of its own; each reads and decodes K anew.
  template <typename T>
  static LoadResult<T> load(const QString &key, Preferences &preferences, const T &empty,
                            const Codec<T> &codec) {
    return PreservedHistory(preferences, key).load(empty, codec);
  }
  template <typename T>
  static std::optional<QString> save(const T &value, const QString &key, Preferences &preferences,
                                     const Codec<T> &codec) {
    return PreservedHistory(preferences, key).save(value, codec);
  }

  // The data item under key, or nothing when the key is absent or holds another kind of value.
  static std::optional<QByteArray> storedData(const Preferences &preferences, const QString &key);

  // Keeps bytes of K that did not decode: under K + ".unreadable" when that holds no data yet,
  // otherwise under the next free K + ".unreadable.N" (N from 2), unless one of those keys
  // already holds exactly these bytes. False when they could not be written.
  static bool preserveUnreadable(Preferences &preferences, const QString &key,
                                 const QByteArray &bytes);

private:
  struct Known {
    quint64 revision = 0; // what K held, as the preferences number it (0: nothing)
    bool decodes = false;
  };
  void remember(bool decodes);

  Preferences &preferences_;
  QString key_;
  std::optional<Known> known_;
  qsizetype savedSize_ = 0;
};
