// What a server that echoes makes of the lines waiting for it: an echo or a refusal settles the
// line its label names, or without labels the oldest to its target; answers that end without
// either fail the labelled line.
#include "irc/IRCEchoConfirmations.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The lines written, one target each; then the server's answers: "echo <target> [label]",
// "refuse <target> [label]" ("-" for no target), "end <label>"; each line's outcome: "sent",
// "refused", "unanswered" or "waiting". Labels are "qv1", "qv2"… in the order written.
struct Case {
  const char *name;
  bool labelled;
  QStringList written;
  QStringList answers;
  QStringList outcomes;
};

QStringList run(const Case &c) {
  IRCEchoConfirmations echoes;
  echoes.reset(c.labelled);
  QStringList outcomes;
  for (const QString &target : c.written) {
    const qsizetype index = outcomes.size();
    outcomes.append(QStringLiteral("waiting"));
    const std::optional<QString> label = echoes.add(
        [&outcomes, index](const std::optional<QString> &error) {
          outcomes[index] = !error               ? QStringLiteral("sent")
                            : *error == u"no"_qs ? QStringLiteral("refused")
                                                 : QStringLiteral("unanswered");
        },
        target);
    EXPECT_EQ(label.has_value(), c.labelled);
  }
  for (const QString &answer : c.answers) {
    const QStringList words = answer.split(u' ');
    const QString target = words.value(1) == u"-"_qs ? QString() : words.value(1);
    const std::optional<QString> label =
        words.size() > 2 ? std::optional<QString>(words[2]) : std::nullopt;
    std::optional<IRCEchoConfirmations::Outcome> outcome;
    if (words[0] == u"echo")
      outcome = echoes.echoed(target, label);
    else if (words[0] == u"refuse")
      outcome = echoes.refuse(target, QStringLiteral("no"), label);
    else
      outcome = echoes.answered(words[1]);
    if (outcome)
      outcome->first(outcome->second);
  }
  EXPECT_EQ(echoes.pending(), outcomes.contains(u"waiting"_qs));
  return outcomes;
}

TEST(IRCEchoConfirmations, EachLineReadsWhatItsAnswerSays) {
  const Case cases[] = {
      {"LabelsNameTheLineWhateverItsPlace",
       true,
       {"#c", "#c", "#c", "#c"},
       {"echo #c qv1", "refuse #c qv2", "echo #c qv3", "refuse #c qv4"},
       {"sent", "refused", "sent", "refused"}},
      {"ALabelledRefusalOutOfOrder",
       true,
       {"#c", "#c"},
       {"refuse #c qv2", "echo #c qv1"},
       {"sent", "refused"}},
      {"AnswersEndedWithoutAnEcho",
       true,
       {"nick", "#c"},
       {"end qv1", "echo #c qv2", "end qv2"},
       {"unanswered", "sent"}},
      {"AnEchoWithoutItsLabelIsTheOldestToItsTarget",
       true,
       {"#c", "#d", "#c"},
       {"echo #d", "echo #c"},
       {"sent", "sent", "waiting"}},
      {"AForeignLabelSettlesNothing", true, {"#c"}, {"echo #c zz9", "end zz9"}, {"waiting"}},
      {"WithoutLabelsInOrderPerTarget",
       false,
       {"#c", "#d", "#c", "#c"},
       {"refuse #c", "echo #d", "echo #c", "refuse #c"},
       {"refused", "sent", "sent", "refused"}},
      {"WithoutLabelsNoTargetIsTheOldest",
       false,
       {"#c", "#d"},
       {"refuse -"},
       {"refused", "waiting"}},
      {"AnotherTargetSettlesNothing", false, {"#c"}, {"echo #x", "refuse #x"}, {"waiting"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c), c.outcomes);
  }
}

TEST(IRCEchoConfirmations, TellsWhichReceivedLinesMayBeAnswers) {
  const struct {
    const char *line;
    bool answer;
  } lines[] = {
      {":me!u@h PRIVMSG #c :hi", true},
      {":me!u@h NOTICE bob :hi", true},
      {"@label=qv1 :irc.local ACK", true},
      {":irc.local BATCH :-1", true},
      {"@batch=1 :irc.local 716 me bob :is in +g mode", true},
      {":bob!u@h JOIN #c", false},
      {":irc.local 001 me :Welcome", false},
      {"", false},
  };
  for (const auto &line : lines)
    EXPECT_EQ(IRCEchoConfirmations::mayAnswer(QString::fromLatin1(line.line)), line.answer)
        << line.line;
}

} // namespace
