/*
 * Turns each mishap of a page into the next Step, from a count of ends and three flags; the caller
 * carries it out.
 */
#include "transcript/TranscriptPageRecovery.h"

bool TranscriptPageRecovery::keyChanged() {
  // Read before the reset, since it derives from ends_.
  const bool noticeWasUp = showsNotice();
  ends_ = 0;
  cutReloaded_ = false;
  return noticeWasUp;
}

void TranscriptPageRecovery::leaving(bool endedOnLeaving, bool owedAnswer) {
  if (endedOnLeaving)
    endedOnLeaving_ = true;
  else if (owedAnswer)
    leftWaiting_ = true;
}

TranscriptPageRecovery::Step TranscriptPageRecovery::documentCut() {
  // A page may have stopped its parse once by chance; cut again, it is one that cannot be shown.
  leftWaiting_ = false;
  if (cutReloaded_)
    return Step::endAsHung;
  // A whole document in between does not clear this; only keyChanged() does.
  cutReloaded_ = true;
  return Step::reload;
}

TranscriptPageRecovery::Step TranscriptPageRecovery::processEnded(bool pageReady) {
  if (showsNotice())
    return Step::showNoticeWithoutPage;
  if (endedOnLeaving_ || (leftWaiting_ && !pageReady)) {
    // Both excuses go together, so one departure excuses one end.
    endedOnLeaving_ = false;
    leftWaiting_ = false;
    return Step::reload;
  }
  return countEnd();
}

TranscriptPageRecovery::Step TranscriptPageRecovery::countEnd() {
  if (ends_ >= 2)
    return Step::nothing;
  // From 0 to 1 reloads; from 1 to 2 raises the notice.
  if (++ends_ == 1)
    return Step::reload;
  return Step::showNotice;
}
