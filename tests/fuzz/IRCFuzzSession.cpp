#include "IRCFuzzSession.h"

#include "FuzzSupport.h"

#include <QCoreApplication>

Preferences &IRCFuzzSession::preferences() {
  static Preferences *store =
      new Preferences(fuzzsupport::scratchFolder() + QStringLiteral("/irc/prefs.conf"));
  return *store;
}

IRCFuzzSession::IRCFuzzSession()
    : session(std::make_unique<IRCSession>(preferences(),
                                           [](const QString &, IRCSession::CommandCompletion done) {
                                             if (done)
                                               done(std::nullopt);
                                           })) {
  IRCSession::Account account;
  account.server = QStringLiteral("irc.example.net");
  account.port = 6667;
  account.nickname = QStringLiteral("me");
  account.username = QStringLiteral("me");
  account.realName = QStringLiteral("Me Myself");
  account.channels = QStringLiteral("#tea");
  account.useTLS = false;
  session->connect(account);
  for (const char *line : {":irc.example.net 001 me :Welcome", ":me!u@h JOIN #tea",
                           ":irc.example.net 353 me = #tea :@me ann +bob",
                           ":irc.example.net 366 me #tea :End of NAMES"})
    session->handleLine(QString::fromLatin1(line));
}

IRCFuzzSession::~IRCFuzzSession() {
  session.reset();
  Preferences &store = preferences();
  for (const QString &key : store.keys())
    store.remove(key);
}

void IRCFuzzSession::endTurn() {
  QCoreApplication::processEvents();
}

// One session made and dropped before the first input, so that what Qt and the session set up
// once (locale, tables, the store's files) is not counted against that input's time.
void fuzzsupport::prepareTarget() {
  IRCFuzzSession warmUp;
  warmUp.endTurn();
}
