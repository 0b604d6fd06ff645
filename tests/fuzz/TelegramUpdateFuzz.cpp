// One object from TDLib, as the receive loop hands it to the session: the dispatcher, every
// update and answer handler, and the conversion of whatever messages the object holds.
#include "FuzzSupport.h"
#include "TelegramFuzzSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::optional<QJsonObject> object = TelegramFuzzSession::object(data, size);
  if (!object)
    return 0;
  TelegramFuzzSession fuzz;
  fuzz.receive(*object);
  return 0;
}
