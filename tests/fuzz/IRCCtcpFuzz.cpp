// CTCP requests and actions: the input is the text of a message, sent to the channel and to the
// user as PRIVMSG and NOTICE, by another user and as the user's own echo.
#include "FuzzSupport.h"
#include "IRCFuzzSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A line never holds CR LF: the connection cuts there.
  QByteArray text = fuzzsupport::bytes(data, size).toByteArray();
  if (const qsizetype end = text.indexOf("\r\n"); end >= 0)
    text.truncate(end);
  const QString message = QString::fromUtf8(text);
  IRCFuzzSession fuzz;
  for (const char *start :
       {":ann!a@h PRIVMSG #tea :", ":ann!a@h PRIVMSG me :", ":ann!a@h NOTICE me :",
        ":me!u@h PRIVMSG #tea :", ":ann!a@h PRIVMSG @#tea :"})
    fuzz.session->handleLine(QString::fromLatin1(start) + message);
  fuzz.endTurn();
  return 0;
}
