#pragma once

#include "irc/IRCNames.h"
#include "irc/IRCSession.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace irctest {

// Names the instances of a parametrised test after their cases' `name` fields.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case> &test) const {
    return test.param.name;
  }
};

inline IRCSession::Account account(const QString &channels = {}, const QString &password = {}) {
  IRCSession::Account a;
  a.server = QStringLiteral("irc.example.net");
  a.port = 6667;
  a.nickname = QStringLiteral("me");
  a.username = QStringLiteral("me");
  a.realName = QStringLiteral("Me Myself");
  a.channels = channels;
  a.password = password;
  a.useTLS = false;
  return a;
}

// A session whose outgoing lines go to a list instead of a network; the sink answers every
// line with `sinkResult` at once, or keeps the completions for the test to answer.
struct SinkSession : ::testing::Test {
  testsupport::TempPreferences preferences;
  QStringList sent;
  std::optional<QString> sinkResult;
  bool holdCompletions = false;
  QList<IRCSession::CommandCompletion> held;
  std::unique_ptr<IRCSession> session = makeSession();

  std::unique_ptr<IRCSession> makeSession() {
    return std::make_unique<IRCSession>(
        *preferences, [this](const QString &line, IRCSession::CommandCompletion done) {
          sent.append(line);
          if (holdCompletions)
            held.append(done);
          else
            done(sinkResult);
        });
  }

  // Connected, registered and welcomed; the lines sent so far are forgotten.
  void goOnline(const IRCSession::Account &details = account()) {
    session->connect(details);
    session->handleLine(QStringLiteral(":irc.example.net 001 me :Welcome"));
    sent.clear();
  }
  // The server put the session into the channel, with these members.
  void join(const QString &channel, const QString &names = {}) {
    session->handleLine(QStringLiteral(":me!u@h JOIN ") + channel);
    if (!names.isEmpty()) {
      session->handleLine(QStringLiteral(":s 353 me = ") + channel + QStringLiteral(" :") + names);
      session->handleLine(QStringLiteral(":s 366 me ") + channel + QStringLiteral(" :End"));
    }
  }
  // Lets the event loop turn, as it does between two reads from a socket: the history
  // published in this turn is saved when nothing was saved in the last second.
  static void endTurn() { QCoreApplication::processEvents(); }
  // The changes stopped: what they left is saved, as the session does a second later.
  void endBurst() { session->saveHistory(); }
  QString chatID(const QString &name) const { return session->chatID(IRCNames::folded(name)); }
  std::optional<Chat> chat(const QString &name) const {
    for (const Chat &c : session->chats())
      if (c.id == chatID(name))
        return c;
    return std::nullopt;
  }
  QStringList messageTexts(const QString &name) const {
    QStringList texts;
    const auto it = session->conversations().constFind(IRCNames::folded(name));
    if (it != session->conversations().cend())
      for (const auto &m : it->messages)
        texts.append(m.text.toString());
    return texts;
  }
  QStringList memberNames(const QString &channel) const {
    QStringList names;
    for (const IRCRoom &room : session->rooms())
      if (IRCNames::folded(room.name) == IRCNames::folded(channel))
        for (const IRCMember &m : room.members)
          names.append(m.nickname);
    return names;
  }
};

} // namespace irctest
