// What a transcript view does after its page's process ended or its document was cut: each row
// is a sequence of events and the step each one asks for.
#include "transcript/TranscriptPageRecovery.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

using Step = TranscriptPageRecovery::Step;

enum class Event {
  keyChanged,
  leftEnded,  // the page left was ended as it was left
  leftOwing,  // the page left still owed an answer
  ready,      // the document loaded is whole
  cut,        // the document's parse stopped short of its end
  ended,      // the process ended, the page asked for not ready
  endedReady, // the process ended, the page asked for ready
};

struct RecoveryRow {
  const char *name;
  std::vector<std::pair<Event, Step>> events;
  int attemptsAfter;
};

std::ostream &operator<<(std::ostream &out, const RecoveryRow &row) {
  return out << row.name;
}

Step apply(TranscriptPageRecovery &recovery, Event event) {
  switch (event) {
  case Event::keyChanged:
    recovery.keyChanged();
    return Step::nothing;
  case Event::leftEnded:
    recovery.leaving(true, false);
    return Step::nothing;
  case Event::leftOwing:
    recovery.leaving(false, true);
    return Step::nothing;
  case Event::ready:
    recovery.documentReady();
    return Step::nothing;
  case Event::cut:
    return recovery.documentCut();
  case Event::ended:
    return recovery.processEnded(false);
  case Event::endedReady:
    return recovery.processEnded(true);
  }
  return Step::nothing;
}

class TranscriptPageRecoveryRows : public ::testing::TestWithParam<RecoveryRow> {};

TEST_P(TranscriptPageRecoveryRows, AsksForEachStepInTurn) {
  TranscriptPageRecovery recovery;
  int index = 0;
  for (const auto &[event, expected] : GetParam().events) {
    const Step step = apply(recovery, event);
    EXPECT_EQ(step, expected) << "event " << index;
    ++index;
  }
  EXPECT_EQ(recovery.attempts(), GetParam().attemptsAfter);
  EXPECT_EQ(recovery.showsNotice(), GetParam().attemptsAfter >= 2);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TranscriptPageRecoveryRows,
    ::testing::Values(RecoveryRow{"OneEndLoadsAgain", {{Event::endedReady, Step::reload}}, 1},
                      RecoveryRow{"TheSecondEndShowsTheNotice",
                                  {{Event::endedReady, Step::reload},
                                   {Event::endedReady, Step::showNotice}},
                                  2},
                      // The notice's own process going is the engine's doing: the notice is shown
                      // without a web page, however often.
                      RecoveryRow{"TheNoticesOwnEndShowsItWithoutAPage",
                                  {{Event::endedReady, Step::reload},
                                   {Event::endedReady, Step::showNotice},
                                   {Event::ended, Step::showNoticeWithoutPage},
                                   {Event::ended, Step::showNoticeWithoutPage}},
                                  2},
                      RecoveryRow{"AnotherChatStartsAfresh",
                                  {{Event::endedReady, Step::reload},
                                   {Event::endedReady, Step::showNotice},
                                   {Event::keyChanged, Step::nothing},
                                   {Event::endedReady, Step::reload}},
                                  1},
                      // The page left took the next load's process down: charged to nobody.
                      RecoveryRow{"APageEndedAsItWasLeftIsNotCharged",
                                  {{Event::leftEnded, Step::nothing},
                                   {Event::endedReady, Step::reload},
                                   {Event::endedReady, Step::reload}},
                                  1},
                      RecoveryRow{"APageLeftOwingIsChargedOnlyUntilTheNextIsReady",
                                  {{Event::leftOwing, Step::nothing},
                                   {Event::ended, Step::reload},
                                   {Event::leftOwing, Step::nothing},
                                   {Event::ready, Step::nothing},
                                   {Event::endedReady, Step::reload}},
                                  1},
                      RecoveryRow{"ACutDocumentLoadsAgainOnceThenEndsAsHung",
                                  {{Event::cut, Step::reload},
                                   {Event::cut, Step::endAsHung},
                                   {Event::keyChanged, Step::nothing},
                                   {Event::cut, Step::reload}},
                                  0}),
    [](const ::testing::TestParamInfo<RecoveryRow> &row) { return std::string(row.param.name); });

} // namespace
