// IRC framing and line parsing: the received bytes cut into lines as the connection cuts them,
// each line taken apart, and the name rules applied to what the line names.
#include "FuzzSupport.h"
#include "irc/IRCLine.h"
#include "irc/IRCLineBuffer.h"
#include "irc/IRCNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  IRCLineBuffer buffer;
  buffer.append(fuzzsupport::bytes(data, size).toByteArray());
  while (const std::optional<QString> text = buffer.takeLine()) {
    const std::optional<IRCLine> line = IRCLine::parse(*text);
    if (!line)
      continue;
    const QString nickname = line->nickname();
    for (const IRCNames::CaseMapping mapping :
         {IRCNames::CaseMapping::rfc1459, IRCNames::CaseMapping::strictRfc1459,
          IRCNames::CaseMapping::ascii}) {
      const QString folded = IRCNames::folded(nickname, mapping);
      if (IRCNames::folded(folded, mapping) != folded)
        fuzzsupport::fail("folding a folded name changed it", nickname);
    }
    for (const QString &parameter : line->params) {
      IRCNames::validChannel(parameter);
      IRCNames::channels(parameter);
      IRCNames::caseMapping(parameter);
    }
  }
  return 0;
}
