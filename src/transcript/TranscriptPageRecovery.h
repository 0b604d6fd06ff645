#pragma once

// What a transcript view does once its page's process has ended or its document was cut short.
// A page whose process ended for its own doing is loaded again once; a second end leaves the
// fixed notice until the chat, the style or the look changes. The notice is the app's own page:
// should its process go, the notice is shown without a web page, so the chat never goes blank. An
// end that is not the doing of
// the page asked for (the page left had hung, or made the app hold much, and its end took the
// next load's process down with it) is loaded again, charged nothing.
// A document cut short of its end is loaded again once, charged nothing, then ended as a hung one.
class TranscriptPageRecovery {
public:
  enum class Step { nothing, reload, showNotice, showNoticeWithoutPage, endAsHung };

  // Ends counted since the key last changed: two or more leave the notice up.
  int attempts() const { return ends_; }
  bool showsNotice() const { return ends_ >= 2; }

  // A page of another chat, style or look is wanted. Returns whether the notice was up.
  bool keyChanged();
  // The next load leaves the open page: its process was ended as it was left, or it still owed
  // an answer (should its process end before the next page is ready, that is the page left's
  // doing).
  void leaving(bool endedOnLeaving, bool owedAnswer);
  // The document loaded is whole.
  void documentReady() { leftWaiting_ = false; }
  Step documentCut();
  // The page's process ended. pageReady: the page asked for was ready.
  Step processEnded(bool pageReady);

private:
  Step countEnd();

  int ends_ = 0;
  bool endedOnLeaving_ = false;
  bool leftWaiting_ = false;
  // A cut document was loaded again since the key last changed.
  bool cutReloaded_ = false;
};
