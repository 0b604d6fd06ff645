// How the session answers the lines its server sends.
#include "irc/IRCNames.h"
#include "irc/IRCSession.h"

namespace {

const QString &lastParameter(const IRCLine &line, const QString &fallback) {
  return line.params.isEmpty() ? fallback : line.params.constLast();
}

} // namespace

void IRCSession::handleLine(const QString &text) {
  const std::optional<IRCLine> parsed = IRCLine::parse(text);
  if (!parsed)
    return;
  const IRCLine &line = *parsed;
  const QString sender = line.nickname();
  const bool own = IRCNames::folded(sender) == IRCNames::folded(nickname_);
  const QString &command = line.command;
  const qsizetype count = line.params.size();

  if (command == QLatin1String("PING")) {
    if (count >= 1)
      send(QStringLiteral("PONG :") + line.params.constLast());
  } else if (command == QLatin1String("001")) {
    handleWelcome(line);
  } else if (command == QLatin1String("005")) {
    handleISupport(line);
  } else if (command == QLatin1String("JOIN")) {
    if (count >= 1)
      handleJoin(line, sender, own);
  } else if (command == QLatin1String("353")) {
    if (count >= 4)
      handleNames(line);
  } else if (command == QLatin1String("366")) {
    if (count >= 2) {
      channels_.endNames(line.params[1]);
      publish();
    }
  } else if (command == QLatin1String("332") || command == QLatin1String("TOPIC")) {
    if (command == QLatin1String("332") && count >= 3)
      handleTopic(line.params[1], line.params[2]);
    else if (command == QLatin1String("TOPIC") && count >= 2)
      handleTopic(line.params[0], line.params[1]);
  } else if (command == QLatin1String("331")) {
    if (count >= 2) {
      channels_.clearTopic(line.params[1]);
      publish();
    }
  } else if (command == QLatin1String("PART")) {
    if (count >= 1)
      handlePart(line, sender, own);
  } else if (command == QLatin1String("KICK")) {
    if (count >= 2)
      handleKick(line);
  } else if (command == QLatin1String("QUIT")) {
    handleQuit(sender);
  } else if (command == QLatin1String("NICK")) {
    if (count >= 1)
      handleNick(line, sender, own);
  } else if (command == QLatin1String("PRIVMSG") || command == QLatin1String("NOTICE")) {
    if (count >= 2)
      handleMessage(line, sender);
  } else if (command == QLatin1String("MODE")) {
    if (count >= 1 && channels_.isIn(line.params[0]))
      send(QStringLiteral("NAMES ") + line.params[0]);
  } else if (command == QLatin1String("470")) {
    if (count >= 3)
      handleForward(line);
  } else if (command == QLatin1String("404") || command == QLatin1String("401") ||
             command == QLatin1String("442")) {
    handleRefusedRequest(line);
  } else if (command == QLatin1String("403") || command == QLatin1String("405") ||
             command == QLatin1String("471") || command == QLatin1String("473") ||
             command == QLatin1String("474") || command == QLatin1String("475") ||
             command == QLatin1String("476") || command == QLatin1String("477") ||
             command == QLatin1String("489")) {
    handleRefusedJoin(line);
  } else if (command == QLatin1String("433") || command == QLatin1String("432") ||
             command == QLatin1String("464") || command == QLatin1String("465") ||
             command == QLatin1String("ERROR")) {
    fail(lastParameter(line, QString::fromLatin1(registrationFailedText)));
  }
}

void IRCSession::handleWelcome(const IRCLine &line) {
  timeout_.stop();
  timeoutConnection_ = nullptr;
  setState(State::online());
  if (!line.params.isEmpty())
    nickname_ = line.params[0];
  const QString field = details_ ? details_->channels : QString();
  for (const QString &channel : IRCNames::channels(field)) {
    if (!channels_.isSuppressed(channel))
      send(QStringLiteral("JOIN ") + channel);
  }
  publish();
}

// Of the server's announced features only its member prefixes matter here.
void IRCSession::handleISupport(const IRCLine &line) {
  static const QString prefixToken = QStringLiteral("PREFIX");
  for (const QString &token : line.params.mid(1)) {
    if (token == u'-' + prefixToken) {
      memberPrefixes_ = IRCMemberPrefixes();
    } else if (token == prefixToken || token.startsWith(prefixToken + u'=')) {
      if (auto announced = IRCMemberPrefixes::fromAnnouncement(
              QStringView(token).mid(std::min(token.size(), prefixToken.size() + 1))))
        memberPrefixes_ = *announced;
    }
  }
}

void IRCSession::handleJoin(const IRCLine &line, const QString &sender, bool own) {
  const QString &channel = line.params[0];
  if (own) {
    if (channels_.isSuppressed(channel)) {
      send(QStringLiteral("PART ") + channel);
      return;
    }
    channels_.join(channel);
    ensureConversation(channel);
  }
  if (channels_.isIn(channel)) {
    roomsUpdated(channels_.addMember(channel, sender, memberPrefixes_));
    publish();
  }
}

void IRCSession::handleNames(const IRCLine &line) {
  const QString &channel = line.params[2];
  if (!channels_.isIn(channel) || channels_.isSuppressed(channel))
    return;
  roomsUpdated(
      channels_.addNames(channel, line.params[3].split(u' ', Qt::SkipEmptyParts), memberPrefixes_));
}

void IRCSession::handleTopic(const QString &channel, const QString &topic) {
  if (channels_.setTopic(channel, topic))
    publish();
}

void IRCSession::handlePart(const IRCLine &line, const QString &sender, bool own) {
  const QString &channel = line.params[0];
  if (own)
    roomsUpdated(channels_.leave(channel));
  else
    roomsUpdated(channels_.removeMember(channel, sender));
  publish();
}

void IRCSession::handleKick(const IRCLine &line) {
  const QString &channel = line.params[0];
  const QString &kicked = line.params[1];
  if (IRCNames::folded(kicked) == IRCNames::folded(nickname_)) {
    roomsUpdated(channels_.leave(channel));
    setChatError(QStringLiteral("You were removed from ") + channel + QStringLiteral(": ") +
                 line.params.constLast());
  } else {
    roomsUpdated(channels_.removeMember(channel, kicked));
  }
  publish();
}

void IRCSession::handleQuit(const QString &sender) {
  roomsUpdated(channels_.removeEverywhere(sender));
  publish();
}

void IRCSession::handleNick(const IRCLine &line, const QString &sender, bool own) {
  const QString &renamed = line.params[0];
  if (own)
    nickname_ = renamed;
  roomsUpdated(channels_.rename(sender, renamed));
}

void IRCSession::handleMessage(const IRCLine &line, const QString &sender) {
  const QString &target = line.params[0];
  const QString &text = line.params[1];
  const bool notice = line.command == QLatin1String("NOTICE");

  QString conversation;
  if (IRCNames::folded(target) == IRCNames::folded(nickname_) || target == QLatin1String("*")) {
    if (notice)
      conversation = serverConversation_;
    else if (sender.isEmpty() || target == QLatin1String("*"))
      return;
    else
      conversation = sender;
  } else {
    QString name = target;
    static const QString statusPrefixes = QStringLiteral("@%+~");
    while (!name.isEmpty() && statusPrefixes.contains(name[0]) && !channels_.isIn(name))
      name.remove(0, 1);
    if (!channels_.isIn(name))
      return;
    conversation = name;
  }
  if (channels_.isSuppressed(conversation))
    return;

  QString shown = text;
  static const QString actionStart = QStringLiteral("\x01"
                                                    "ACTION ");
  if (text.startsWith(actionStart)) {
    // Clients may leave out the closing delimiter of the last request in a message.
    const qsizetype end = text.size() - (text.endsWith(u'\x01') ? 1 : 0);
    shown = QStringLiteral("• ") + sender + u' ' +
            text.mid(actionStart.size(), std::max(end - actionStart.size(), qsizetype(0)));
  } else if (text.contains(u'\x01')) {
    return;
  }
  append(shown, sender, conversation, false, MessageDeliveryState::none);
}

void IRCSession::handleForward(const IRCLine &line) {
  const QString &requested = line.params[1];
  const QString &target = line.params[2];
  if (!IRCNames::validChannel(requested) || !IRCNames::validChannel(target))
    return;
  // Stored even when already known: the stored value may have been of another kind.
  channels_.addRedirect(requested, target);
  history().saveRedirects(channels_.redirects());
}

void IRCSession::handleRefusedRequest(const IRCLine &line) {
  static const QString rejected = QStringLiteral("Server rejected the request");
  setChatError(QStringLiteral("IRC: ") + lastParameter(line, rejected));
  append(line.params.mid(1).join(QStringLiteral(" · ")), line.nickname(), serverConversation_,
         false, MessageDeliveryState::none);
}

void IRCSession::handleRefusedJoin(const IRCLine &line) {
  static const QString rejected = QStringLiteral("Server rejected the request");
  const QString channel = line.params.size() >= 2 ? line.params[1] : QStringLiteral("channel");
  setChatError(QStringLiteral("Could not join ") + channel + QStringLiteral(": ") +
               lastParameter(line, rejected));
}
