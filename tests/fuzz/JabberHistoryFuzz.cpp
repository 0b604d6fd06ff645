// The stored Jabber history as the codec decodes it from the disk. Whatever decodes must encode
// again, the encoder that keeps its pieces must write the same bytes, and they must decode to
// the same table.
#include "FuzzSupport.h"
#include "jabber/JabberHistoryCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QString error;
  const std::optional<JabberConversationTable> decoded =
      JabberHistoryCodec::decode(fuzzsupport::bytes(data, size).toByteArray(), &error);
  if (!decoded) {
    if (error.isEmpty())
      fuzzsupport::fail("a refused history without a reason");
    return 0;
  }
  const std::optional<QByteArray> encoded = JabberHistoryCodec::encode(*decoded, &error);
  if (!encoded)
    fuzzsupport::fail("a decoded history does not encode", error);
  QHash<QString, qsizetype> changed;
  for (auto it = decoded->cbegin(); it != decoded->cend(); ++it)
    changed.insert(it.key(), 0);
  // Small runs, so that a message or two already fills one.
  JabberHistoryEncoder encoder(64);
  const std::optional<DataPieces> pieces = encoder.encode(*decoded, changed, &error);
  if (!pieces || pieces->join() != *encoded)
    fuzzsupport::fail("the keeping encoder wrote other bytes", error);
  const std::optional<JabberConversationTable> again = JabberHistoryCodec::decode(*encoded, &error);
  if (again != decoded)
    fuzzsupport::fail("an encoded history decodes otherwise", error);
  return 0;
}
