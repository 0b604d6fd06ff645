// The bytes an IRC server sends, through the session as the connection hands them over: framing,
// the command table and every handler, then the end of the event-loop turn (publishing and the
// history save). Each input meets a fresh session that is online in "#tea" with two members.
#include "FuzzSupport.h"
#include "IRCFuzzSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  IRCFuzzSession fuzz;
  fuzz.session->consume(fuzzsupport::bytes(data, size).toByteArray());
  fuzz.endTurn();
  return 0;
}
