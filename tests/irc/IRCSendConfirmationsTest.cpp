// What a server's answers make of the lines waiting for it: a PONG settles its batch and the
// ones before, a refusal the line to its target in the oldest batch still waiting, and a batch
// holding several lines to one target is settled by how often that target was refused.
#include "irc/IRCSendConfirmations.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// One written line per entry ("target" or "|" for the PING closing the batch), then the
// server's answers ("refuse target", "refuse" without one, "pong N"); each line's outcome:
// "sent", the refusal's reason, or "waiting".
struct Case {
  const char *name;
  QStringList written;
  QStringList answers;
  QStringList outcomes;
};

QStringList run(const Case &c) {
  IRCSendConfirmations confirmations;
  QStringList outcomes;
  for (const QString &entry : c.written) {
    if (entry == u"|") {
      EXPECT_TRUE(confirmations.closeBatch().has_value());
      continue;
    }
    const qsizetype index = outcomes.size();
    outcomes.append(QStringLiteral("waiting"));
    confirmations.add(
        [&outcomes, index](const std::optional<QString> &error) {
          outcomes[index] = error ? *error : QStringLiteral("sent");
        },
        entry);
  }
  for (const QString &answer : c.answers) {
    const QStringList words = answer.split(u' ');
    std::vector<IRCSendConfirmations::Outcome> settled;
    if (words[0] == u"pong")
      settled = confirmations.confirm(QLatin1String(IRCSendConfirmations::tokenPrefix) + words[1]);
    else
      settled = confirmations.refuse(words.value(1), QStringLiteral("refused"));
    for (const IRCSendConfirmations::Outcome &outcome : settled)
      outcome.first(outcome.second);
  }
  return outcomes;
}

TEST(IRCSendConfirmations, EachLineReadsWhatTheServersAnswersMakeOfIt) {
  const Case cases[] = {
      {"OneLineATargetABatch",
       {"#c", "#d", "|", "#c", "|"},
       {"refuse #c", "pong 1", "pong 2"},
       {"refused", "sent", "sent"}},
      {"TheSecondBatchsLineAfterTheFirstWasConfirmed",
       {"#c", "|", "#c", "|"},
       {"pong 1", "refuse #c", "pong 2"},
       {"sent", "refused"}},
      {"TwoLinesOneRefusalBothFailAtTheAnswer",
       {"#c", "#c", "|"},
       {"refuse #c"},
       {"waiting", "waiting"}},
      {"TwoLinesOneRefusalSettled",
       {"#c", "#c", "|"},
       {"refuse #c", "pong 1"},
       {"refused", "refused"}},
      {"TwoLinesTwoRefusals", {"#c", "#c"}, {"refuse #c", "refuse #c"}, {"refused", "refused"}},
      {"TwoLinesNoRefusal", {"#c", "#c", "|"}, {"pong 1"}, {"sent", "sent"}},
      {"NoTargetTheSoleLine", {"#c", "|", "#d", "|"}, {"pong 1", "refuse"}, {"sent", "refused"}},
      {"NoTargetAmongSeveralNothing", {"#c", "#d", "|"}, {"refuse", "pong 1"}, {"sent", "sent"}},
      {"AnotherTargetNothing", {"#c", "|"}, {"refuse #x", "pong 1"}, {"sent"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c), c.outcomes);
  }
}

} // namespace
