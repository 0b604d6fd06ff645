#pragma once

#include "core/BackgroundDeflater.h"
#include "core/PreservedHistory.h"
#include "irc/IRCHistoryEncoder.h"
#include "irc/IRCHistoryTypes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class Preferences;

// The stored history of one IRC account, under keys derived from its account key A:
//   "irc.conversations.v1." + A               the conversation map as JSON, through
//                                             PreservedHistory (with ".backup", ".unreadable")
//   "irc.conversations.v1." + A + ".left"      folded names of the channels the user deleted
//   "irc.conversations.v1." + A + ".redirects" folded forwarded-to channel -> forwarded names
//
// The session uses it like this:
//   connect:      load() (on failure: stop saving, show loadFailedText), loadLeft() minus the
//                 folded configured channels, loadRedirects(); encodeLater() with what was
//                 loaded, then prepareSlice() once per event-loop turn while it returns true
//   turn's end:   prepare() with the conversations the turn changed, each with the first of its
//                 messages that may differ (its size when none did)
//   publish:      prepare() with what changed since the turn's end, then save() while the
//                 history is writable (a save may come before the turn ends); on failure show
//                 saveFailedPrefix + the returned description. Whenever encodingBehind() (many
//                 conversations prepared, a save that left work), prepareSlice() once per turn
//                 while it returns true; a planned save waits for it
//   deleteChat:   saveLeft() with the whole suppressed set
//   470 reply:    recordRedirect() with the session's redirects map (it also stores the map)
//
// Keep one store per account key for as long as that key is in use (for example a
// std::optional<IRCHistoryStore> member, emplaced on connect when it is empty or holds another
// historyKey(), before load()). It keeps the JSON of every message it has written and what the
// history key holds, so a save() encodes only what changed and moves the previous value to
// ".backup" without reading it back. load() primes the second, the first save() after it the
// first; call load() on every connect as today. A store made for a single call (as in
// `IRCHistoryStore(preferences, accountKey).save(...)`) still works and writes the same bytes;
// it only has no earlier work to reuse. Stores are not shared between threads.
//
// A loaded outgoing message still "sending" comes back "failed": nothing will ever complete or
// re-send it after a restart, so "Sending…" would otherwise show forever.
class IRCHistoryStore {
public:
  static constexpr auto keyPrefix = "irc.conversations.v1.";
  static constexpr auto leftSuffix = ".left";
  static constexpr auto redirectsSuffix = ".redirects";
  static constexpr auto loadFailedText =
      "Saved IRC history could not be read. The original has been preserved; new messages "
      "will not be saved until it is repaired.";
  static constexpr auto saveFailedPrefix = "Could not save IRC history: ";

  IRCHistoryStore(Preferences &preferences, QString accountKey);

  // "irc.conversations.v1." + the account key, unescaped ("/", "+" and "=" included).
  static QString historyKey(const QString &accountKey);
  QString historyKey() const { return historyKey(accountKey_); }
  QString leftKey() const { return historyKey() + QLatin1String(leftSuffix); }
  QString redirectsKey() const { return historyKey() + QLatin1String(redirectsSuffix); }

  struct LoadResult {
    IRCConversations conversations; // empty when nothing is stored or on failure
    std::optional<QString> error;   // set when neither the history nor its backup decodes
  };
  // The caches below are the store's memory of its own earlier work, not part of its value,
  // which is why these stay const for callers holding a const store.
  LoadResult load() const;
  // Fails when the conversations cannot be encoded, then writing nothing, or when the
  // preferences could not write them; returns the error's description.
  std::optional<QString> save(const IRCConversations &conversations) const;
  // Encodes the changed conversations ahead of the next save (IRCHistoryEncoder::prepare).
  void prepare(const IRCConversations &conversations, const ChangedMessages &changes) const {
    encoder_.prepare(conversations, changes);
  }
  // Queues the conversations just loaded for encoding in slices, one prepareSlice() at a time
  // (IRCHistoryEncoder::encodeLater), so that their write-back finds them encoded.
  void encodeLater(const IRCConversations &conversations) const {
    encoder_.encodeLater(conversations.keys());
  }
  // Encodes one slice of what is queued (and of what a save would do for many conversations
  // that came at once); whether more remains.
  bool prepareSlice(const IRCConversations &conversations) const {
    const bool more = encoder_.prepareSlice(conversations);
    deflater_.deflate(encoder_.takeQuietMembers());
    return more;
  }
  bool encodingBehind() const { return encoder_.behind(); }
  // Whether a data key the preferences could not write (written after save returned) belongs
  // to the conversations' history.
  bool covers(const QString &key) const { return history_.covers(key); }
  // The size of what the last successful save stored.
  qsizetype savedSize() const { return history_.savedSize(); }
  // Whether conversations saved before are being deflated on the thread pool; they are taken
  // back through the event loop.
  bool deflating() const { return deflater_.isBusy(); }

  // A value of another kind reads as empty.
  QSet<QString> loadLeft() const;
  void saveLeft(const QSet<QString> &folded) const;

  // Absent, or not a map of text lists in every entry: empty.
  QHash<QString, QStringList> loadRedirects() const;
  void saveRedirects(const QHash<QString, QStringList> &redirects) const;
  // The server forwarded `requested` into `target`: when both are valid channel names, the
  // list under the folded target gains `requested` (unless it holds that exact text) and the
  // whole map is stored, also when it did not change. Returns false for invalid names.
  bool recordRedirect(QHash<QString, QStringList> &redirects, const QString &requested,
                      const QString &target) const;

  // Starts decoding every stored IRC history beside the event loop, for the loads as the
  // accounts connect (see PreservedHistory::prefetch).
  static void prefetchStored(Preferences &preferences);

  // The JSON form, exposed for the store's codec and for tests.
  static std::optional<QByteArray> encode(const IRCConversations &conversations, QString *error);
  static std::optional<IRCConversations> decode(const QByteArray &bytes, QString *error);
  static const PreservedHistory::Codec<IRCConversations> &codec();

private:
  Preferences &preferences_;
  QString accountKey_;
  mutable PreservedHistory history_;
  mutable IRCHistoryEncoder encoder_;
  // Holds the encoder's quiet conversations deflated, once made on the thread pool.
  mutable BackgroundDeflater deflater_{
      [this](const QByteArrayList &plain, const QList<DataPieces::Deflated> &deflated) {
        encoder_.adoptDeflated(plain, deflated);
      }};
};
