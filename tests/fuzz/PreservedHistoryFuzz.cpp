// The preserved history store over a preferences store: the stored value and its backup are the
// input's two pieces, loaded as the IRC session loads its history (the first byte chooses IRC or
// Jabber). What loads is saved again and must load back the same; what does not decode must be
// kept aside, never lost.
#include "FuzzSupport.h"
#include "core/PreservedHistory.h"
#include "irc/IRCHistoryStore.h"
#include "jabber/JabberHistoryCodec.h"
#include "platform/Preferences.h"

namespace {

Preferences &preferences() {
  static Preferences *store =
      new Preferences(fuzzsupport::scratchFolder() + QStringLiteral("/history/prefs.conf"));
  return *store;
}

template <typename T>
void roundTrip(const QString &key, const QByteArray &stored,
               const PreservedHistory::Codec<T> &codec) {
  Preferences &store = preferences();
  PreservedHistory history(store, key);
  const PreservedHistory::LoadResult<T> loaded = history.load(T(), codec);
  QString ignored;
  if (!stored.isEmpty() && !codec.decode(stored, &ignored) &&
      PreservedHistory::storedData(
          store, key + QLatin1String(PreservedHistory::unreadableSuffix)) != stored)
    fuzzsupport::fail("undecodable bytes were not kept aside");
  if (!loaded.value)
    return;
  if (const std::optional<QString> error = history.save(*loaded.value, codec))
    fuzzsupport::fail("a loaded history does not save", *error);
  const PreservedHistory::LoadResult<T> again = PreservedHistory(store, key).load(T(), codec);
  if (again.value != loaded.value)
    fuzzsupport::fail("a saved history loads otherwise", again.error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const QList<QByteArray> values = fuzzsupport::pieces(fuzzsupport::bytes(data + 1, size - 1), 2);
  Preferences &store = preferences();
  const bool irc = data[0] % 2 == 0;
  const QString key =
      irc ? IRCHistoryStore::historyKey(QStringLiteral("aXJjLmV4YW1wbGUubmV0OjY2Njc6bWU="))
          : QStringLiteral("jabber.conversations.me@example.net");
  // An empty piece stands for nothing stored.
  if (!values[0].isEmpty())
    store.setBytes(key, values[0]);
  if (!values[1].isEmpty())
    store.setBytes(key + QLatin1String(PreservedHistory::backupSuffix), values[1]);
  if (irc)
    roundTrip(key, values[0], IRCHistoryStore::codec());
  else
    roundTrip(key, values[0], JabberHistoryCodec::codec());
  for (const QString &stored : store.keys())
    store.remove(stored);
  return 0;
}
