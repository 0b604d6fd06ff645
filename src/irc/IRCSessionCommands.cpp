// How the session answers the lines its server sends.
#include "irc/IRCNames.h"
#include "irc/IRCSession.h"

#include "irc/IRCLog.h"

namespace {

const QString &lastParameter(const IRCLine &line, const QString &fallback) {
  return line.params.isEmpty() ? fallback : line.params.constLast();
}

} // namespace

const QHash<QString, IRCSession::CommandRow> &IRCSession::commandTable() {
  static const QHash<QString, CommandRow> table = [] {
    const struct {
      const char *command;
      Handler handler;
      qsizetype minimumParameters;
    } rows[] = {
        {"PING", &IRCSession::handlePing, 1},
        {"CAP", &IRCSession::handleCapability, 3},
        {"BATCH", &IRCSession::handleBatch, 1},
        {"ACK", &IRCSession::handleAcknowledgement, 0},
        {"001", &IRCSession::handleWelcome, 0},  // RPL_WELCOME
        {"005", &IRCSession::handleISupport, 2}, // RPL_ISUPPORT
        {"JOIN", &IRCSession::handleJoin, 1},
        {"353", &IRCSession::handleNames, 4},      // RPL_NAMREPLY
        {"366", &IRCSession::handleNamesEnd, 2},   // RPL_ENDOFNAMES
        {"332", &IRCSession::handleTopicReply, 3}, // RPL_TOPIC
        {"TOPIC", &IRCSession::handleTopicChange, 2},
        {"331", &IRCSession::handleNoTopic, 2}, // RPL_NOTOPIC
        {"PART", &IRCSession::handlePart, 1},
        {"KICK", &IRCSession::handleKick, 2},
        {"QUIT", &IRCSession::handleQuit, 0},
        {"NICK", &IRCSession::handleNick, 1},
        {"PRIVMSG", &IRCSession::handleMessage, 2},
        {"NOTICE", &IRCSession::handleMessage, 2},
        {"MODE", &IRCSession::handleMode, 1},
        {"470", &IRCSession::handleForward, 3}, // ERR_LINKCHANNEL
        // Refusals of a message, naming its target (412 names none).
        {"401", &IRCSession::handleRefusedMessage, 0}, // ERR_NOSUCHNICK
        {"404", &IRCSession::handleRefusedMessage, 0}, // ERR_CANNOTSENDTOCHAN
        {"407", &IRCSession::handleRefusedMessage, 0}, // ERR_TOOMANYTARGETS
        {"412", &IRCSession::handleRefusedMessage, 0}, // ERR_NOTEXTTOSEND
        {"413", &IRCSession::handleRefusedMessage, 0}, // ERR_NOTOPLEVEL
        {"414", &IRCSession::handleRefusedMessage, 0}, // ERR_WILDTOPLEVEL
        {"486", &IRCSession::handleRefusedMessage, 0}, // ERR_NONONREG
        {"492", &IRCSession::handleRefusedMessage, 0}, // ERR_NOCTCP
        {"531", &IRCSession::handleRefusedMessage, 0}, // ERR_CANTSENDTOUSER
        {"716", &IRCSession::handleRefusedMessage, 0}, // ERR_TARGUMODEG
        // Follows a 716 for the same message: it tells, and refuses nothing more.
        {"717", &IRCSession::handleServerNote, 0}, // RPL_TARGNOTIFY
        // Servers answer a message and a join with these alike.
        {"477", &IRCSession::handleRefusedMessage, 0},      // ERR_NEEDREGGEDNICK
        {"489", &IRCSession::handleRefusedMessage, 0},      // ERR_SECUREONLYCHAN, ERR_VOICENEEDED
        {"442", &IRCSession::handleRefusedRequest, 0},      // ERR_NOTONCHANNEL
        {"403", &IRCSession::handleRefusedJoin, 0},         // ERR_NOSUCHCHANNEL
        {"405", &IRCSession::handleRefusedJoin, 0},         // ERR_TOOMANYCHANNELS
        {"471", &IRCSession::handleRefusedJoin, 0},         // ERR_CHANNELISFULL
        {"473", &IRCSession::handleRefusedJoin, 0},         // ERR_INVITEONLYCHAN
        {"474", &IRCSession::handleRefusedJoin, 0},         // ERR_BANNEDFROMCHAN
        {"475", &IRCSession::handleRefusedJoin, 0},         // ERR_BADCHANNELKEY
        {"476", &IRCSession::handleRefusedJoin, 0},         // ERR_BADCHANMASK
        {"433", &IRCSession::handleRegistrationRefused, 0}, // ERR_NICKNAMEINUSE
        {"432", &IRCSession::handleRegistrationRefused, 0}, // ERR_ERRONEUSNICKNAME
        {"464", &IRCSession::handleRegistrationRefused, 0}, // ERR_PASSWDMISMATCH
        {"465", &IRCSession::handleRegistrationRefused, 0}, // ERR_YOUREBANNEDCREEP
        {"ERROR", &IRCSession::handleRegistrationRefused, 0},
    };
    QHash<QString, CommandRow> made;
    for (const auto &row : rows)
      made.insert(QString::fromLatin1(row.command), {row.handler, row.minimumParameters});
    return made;
  }();
  return table;
}

void IRCSession::handleLine(const QString &text) {
  const std::optional<IRCLine> parsed = IRCLine::parse(text);
  if (!parsed)
    return;
  const auto row = commandTable().constFind(parsed->command);
  if (row == commandTable().cend() || parsed->params.size() < row->minimumParameters)
    return;
  const QString sender = parsed->nickname();
  const bool own = channels_.folded(sender) == channels_.folded(nickname_);
  std::optional<QString> label;
  if (!parsed->tags.isEmpty()) {
    label = parsed->tag(u"label");
    if (!label)
      if (const std::optional<QString> batch = parsed->tag(u"batch"))
        if (const auto found = labelledBatches_.constFind(*batch); found != labelledBatches_.cend())
          label = found->label;
  }
  (this->*row->handler)(Received{*parsed, sender, own, label});
}

void IRCSession::handlePing(const Received &received) {
  sendNow(QStringLiteral("PONG :") + received.line.params.constLast());
}

// "CAP <nickname> LS [*] :<capabilities>" ("*": more lines of the list follow), "CAP
// <nickname> ACK :<capabilities>", "CAP <nickname> NAK :<capabilities>".
void IRCSession::handleCapability(const Received &received) {
  const QStringList &params = received.line.params;
  const QString &subcommand = params[1];
  const QStringList named = params.constLast().split(u' ', Qt::SkipEmptyParts);
  static const QString echo = QString::fromLatin1(echoCapability);
  static const QString labels = QString::fromLatin1(labelCapability);
  static const QString batches = QString::fromLatin1(batchCapability);
  // A server withdrawing its echo (its module unloaded) leaves the confirmation to PINGs.
  if (subcommand == QLatin1String("DEL")) {
    if (named.contains(echo))
      connection_.confirmByPing();
    return;
  }
  // Only while registering: a server may tell of capabilities later, which changes nothing here.
  if (state_.kind != State::Kind::connecting)
    return;
  if (subcommand == QLatin1String("LS")) {
    for (const QString &capability : named) {
      const QString name = capability.section(u'=', 0, 0);
      if (name == echo || name == labels || name == batches)
        offered_.insert(name);
    }
    if (params.size() >= 4 && params[2] == QLatin1String("*"))
      return;
    // Labels are of use only beside the echo, and their answers of several lines come in
    // batches.
    QStringList wanted;
    if (offered_.contains(echo)) {
      wanted.append(echo);
      if (offered_.contains(labels) && offered_.contains(batches))
        wanted.append({labels, batches});
    }
    send(wanted.isEmpty() ? QStringLiteral("CAP END")
                          : QStringLiteral("CAP REQ :") + wanted.join(u' '));
    return;
  }
  if (subcommand == QLatin1String("ACK")) {
    if (named.contains(echo))
      connection_.confirmByEcho(named.contains(labels) && named.contains(batches));
    send(QStringLiteral("CAP END"));
  } else if (subcommand == QLatin1String("NAK")) {
    send(QStringLiteral("CAP END"));
  }
}

// "BATCH +<reference> <type> ..." opens a batch, "BATCH -<reference>" ends it.
void IRCSession::handleBatch(const Received &received) {
  const QString &reference = received.line.params[0];
  if (reference.startsWith(u'+')) {
    if (received.label && labelledBatches_.size() < maximumOpenBatches)
      labelledBatches_.insert(reference.mid(1),
                              {*received.label, received.line.tag(u"label").has_value()});
    return;
  }
  const auto found = labelledBatches_.constFind(reference.mid(1));
  if (found == labelledBatches_.cend())
    return;
  const LabelledBatch batch = *found;
  labelledBatches_.erase(found);
  if (batch.answers)
    connection_.answered(batch.label);
}

// A labelled line the server answers with nothing else.
void IRCSession::handleAcknowledgement(const Received &received) {
  if (received.label)
    connection_.answered(*received.label);
}

void IRCSession::handleWelcome(const Received &received) {
  const IRCLine &line = received.line;
  connection_.stopTimeout();
  qCDebug(ircLog) << "registered";
  setState(State::online());
  if (!line.params.isEmpty())
    nickname_ = line.params[0];
  const QString field = details_ ? details_->channels : QString();
  QStringList joining;
  for (const QString &channel : IRCNames::channels(field))
    if (!channels_.isSuppressed(channel))
      joining.append(channel);
  join(joining);
  publishAll();
}

// Of the server's announced features these matter here: the member prefixes of names
// replies, the status prefixes of message targets and the rule for names.
void IRCSession::handleISupport(const Received &received) {
  static const struct {
    QString token;
    void (IRCSession::*apply)(std::optional<QStringView>);
  } features[] = {
      {QStringLiteral("PREFIX"), &IRCSession::applyMemberPrefixes},
      {QStringLiteral("STATUSMSG"), &IRCSession::applyStatusPrefixes},
      {QStringLiteral("CASEMAPPING"), &IRCSession::applyCaseMapping},
  };
  // The first parameter is the own nickname.
  for (const QString &parameter : received.line.params.mid(1)) {
    const QStringView token = parameter;
    const bool withdrawn = token.startsWith(u'-');
    const QStringView name = token.mid(withdrawn ? 1 : 0).split(u'=').constFirst();
    for (const auto &feature : features) {
      if (name != feature.token)
        continue;
      if (withdrawn)
        (this->*feature.apply)(std::nullopt);
      else
        (this->*feature.apply)(token.mid(std::min(token.size(), name.size() + 1)));
    }
  }
}

void IRCSession::applyMemberPrefixes(std::optional<QStringView> value) {
  if (!value)
    memberPrefixes_ = IRCMemberPrefixes();
  else if (auto announced = IRCMemberPrefixes::fromAnnouncement(*value))
    memberPrefixes_ = *announced;
}

void IRCSession::applyStatusPrefixes(std::optional<QStringView> value) {
  statusPrefixes_ = value ? value->toString() : QString::fromLatin1(defaultStatusPrefixes);
}

// A rule this client does not know leaves the one in use.
void IRCSession::applyCaseMapping(std::optional<QStringView> value) {
  if (!value)
    channels_.setCaseMapping(IRCNames::CaseMapping::rfc1459);
  else if (const std::optional<IRCNames::CaseMapping> mapping = IRCNames::caseMapping(*value))
    channels_.setCaseMapping(*mapping);
}

void IRCSession::handleJoin(const Received &received) {
  const QString &channel = received.line.params[0];
  if (received.own) {
    if (channels_.isSuppressed(channel)) {
      send(QStringLiteral("PART ") + channel);
      return;
    }
    channels_.join(channel);
    qCDebug(ircLog) << "joined" << channel;
    ensureConversation(channel);
  }
  if (channels_.isIn(channel)) {
    roomsUpdated(channels_.addMember(channel, received.sender, memberPrefixes_));
    publishChannel(channel);
  }
}

void IRCSession::handleNames(const Received &received) {
  const QStringList &params = received.line.params;
  const QString &channel = params[2];
  if (!channels_.isIn(channel) || channels_.isSuppressed(channel))
    return;
  // No publish: the end of the listing publishes.
  roomsUpdated(
      channels_.addNames(channel, params[3].split(u' ', Qt::SkipEmptyParts), memberPrefixes_));
}

void IRCSession::handleNamesEnd(const Received &received) {
  channels_.endNames(received.line.params[1]);
  publishChannel(received.line.params[1]);
}

// 332 names the own nickname first; TOPIC starts with the channel.
void IRCSession::handleTopicReply(const Received &received) {
  setTopic(received.line.params[1], received.line.params[2]);
}

void IRCSession::handleTopicChange(const Received &received) {
  setTopic(received.line.params[0], received.line.params[1]);
}

void IRCSession::setTopic(const QString &channel, const QString &topic) {
  if (channels_.setTopic(channel, topic))
    publishChannel(channel);
}

// Whether joined or not.
void IRCSession::handleNoTopic(const Received &received) {
  channels_.clearTopic(received.line.params[1]);
  publishChannel(received.line.params[1]);
}

void IRCSession::handlePart(const Received &received) {
  const QString &channel = received.line.params[0];
  if (received.own)
    roomsUpdated(channels_.leave(channel));
  else
    roomsUpdated(channels_.removeMember(channel, received.sender));
  publishChannel(channel);
}

void IRCSession::handleKick(const Received &received) {
  const IRCLine &line = received.line;
  const QString &channel = line.params[0];
  const QString &kicked = line.params[1];
  if (channels_.folded(kicked) == channels_.folded(nickname_)) {
    roomsUpdated(channels_.leave(channel));
    setChatError(QStringLiteral("You were removed from ") + channel + QStringLiteral(": ") +
                 line.params.constLast());
  } else {
    roomsUpdated(channels_.removeMember(channel, kicked));
  }
  publishChannel(channel);
}

void IRCSession::handleQuit(const Received &received) {
  // Before the change: the channels it leaves are no longer joined after a QUIT of the user.
  publishJoinedChannels();
  roomsUpdated(channels_.removeEverywhere(received.sender));
}

// No publish: private conversations keep the key of the old nickname.
void IRCSession::handleNick(const Received &received) {
  const QString &renamed = received.line.params[0];
  if (received.own)
    nickname_ = renamed;
  roomsUpdated(channels_.rename(received.sender, renamed));
}

// The members' modes may have changed: ask for the list again.
void IRCSession::handleMode(const Received &received) {
  const QString &target = received.line.params[0];
  if (channels_.isIn(target))
    send(QStringLiteral("NAMES ") + target);
}

void IRCSession::handleMessage(const Received &received) {
  const IRCLine &line = received.line;
  const QString &sender = received.sender;
  const QString &target = line.params[0];
  const QString &text = line.params[1];
  const bool notice = line.command == QLatin1String("NOTICE");
  // The server's echo of a message of this session's: it was taken. A message to the user's own
  // nickname comes twice, delivered and echoed: the copy that settles no line waiting (the
  // second) reads as received.
  if (received.own && connection_.confirmsByEcho()) {
    const QString folded = channels_.folded(target);
    if (connection_.echoed(folded, received.label) || folded != channels_.folded(nickname_))
      return;
  }

  QString conversation;
  if (channels_.folded(target) == channels_.folded(nickname_) || target == QLatin1String("*")) {
    if (notice)
      conversation = serverConversation_;
    else if (sender.isEmpty() || target == QLatin1String("*"))
      return;
    else
      conversation = sender;
  } else {
    const std::optional<QString> channel = channels_.statusTarget(target, statusPrefixes_);
    if (!channel) {
      qCDebug(ircLog) << "message to" << target << "dropped: not a channel the session is in";
      return;
    }
    conversation = *channel;
  }
  if (channels_.isSuppressed(conversation)) {
    qCDebug(ircLog) << "message to" << conversation << "dropped: the chat was deleted";
    return;
  }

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
  qCDebug(ircLog) << "message kept in" << conversation;
  append(shown, sender, conversation, false, MessageDeliveryState::none);
}

void IRCSession::handleForward(const Received &received) {
  const QString &requested = received.line.params[1];
  const QString &target = received.line.params[2];
  if (!IRCNames::validChannel(requested) || !IRCNames::validChannel(target))
    return;
  // Stored even when already known: the stored value may have been of another kind.
  channels_.addRedirect(requested, target);
  history().saveRedirects(channels_.redirects());
}

void IRCSession::handleRefusedRequest(const Received &received) {
  const IRCLine &line = received.line;
  static const QString rejected = QStringLiteral("Server rejected the request");
  const QString &reason = lastParameter(line, rejected);
  setChatError(QStringLiteral("IRC: ") + reason);
  handleServerNote(received);
}

// Shown in the server's conversation only: after a refusal, its sentence stays.
void IRCSession::handleServerNote(const Received &received) {
  const IRCLine &line = received.line;
  append(line.params.mid(1).join(QStringLiteral(" · ")), line.nickname(), serverConversation_,
         false, MessageDeliveryState::none);
}

void IRCSession::handleRefusedMessage(const Received &received) {
  const IRCLine &line = received.line;
  static const QString rejected = QStringLiteral("Server rejected the request");
  // "<own nickname> <target> :<reason>"; 412 has no target.
  const bool named = line.params.size() >= 3;
  const QString target = named ? channels_.folded(line.params[1]) : QString();
  // No message to the target waits: a join refused with the same numeric.
  if (named && !received.label && !connection_.awaits(target) &&
      (line.command == QLatin1String("477") || line.command == QLatin1String("489"))) {
    handleRefusedJoin(received);
    return;
  }
  handleRefusedRequest(received);
  // A refused message never reads "sent": the refusal comes before the answer that would
  // confirm it, and names the one line to its target that answer would confirm.
  connection_.refuse(target, lastParameter(line, rejected), received.label);
}

void IRCSession::handleRefusedJoin(const Received &received) {
  const IRCLine &line = received.line;
  static const QString rejected = QStringLiteral("Server rejected the request");
  const QString channel = line.params.size() >= 2 ? line.params[1] : QStringLiteral("channel");
  setChatError(QStringLiteral("Could not join ") + channel + QStringLiteral(": ") +
               lastParameter(line, rejected));
}

void IRCSession::handleRegistrationRefused(const Received &received) {
  fail(lastParameter(received.line, QString::fromLatin1(registrationFailedText)));
}
