// The stored IRC history as the store decodes it: bytes from the disk, which another program or a
// damaged file may have written. Whatever decodes must encode again (the session saves what it
// loaded), the incremental encoder must write the same bytes as the one-shot encoder, and those
// bytes must decode to the same conversations.
#include "FuzzSupport.h"
#include "irc/IRCHistoryEncoder.h"
#include "irc/IRCHistoryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QString error;
  const std::optional<IRCConversations> decoded =
      IRCHistoryStore::decode(fuzzsupport::bytes(data, size).toByteArray(), &error);
  if (!decoded) {
    if (error.isEmpty())
      fuzzsupport::fail("a refused history without a reason");
    return 0;
  }
  const std::optional<QByteArray> encoded = IRCHistoryStore::encode(*decoded, &error);
  if (!encoded)
    fuzzsupport::fail("a decoded history does not encode", error);
  IRCHistoryEncoder encoder;
  const std::optional<DataPieces> pieces = encoder.encode(*decoded, &error);
  if (!pieces || pieces->join() != encoded)
    fuzzsupport::fail("the incremental encoder wrote other bytes");
  const std::optional<IRCConversations> again = IRCHistoryStore::decode(*encoded, &error);
  if (again != decoded)
    fuzzsupport::fail("an encoded history decodes otherwise", error);
  return 0;
}
