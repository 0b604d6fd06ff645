#pragma once

#include <QObject>

class QKeyEvent;
class QWebEngineView;

// The reader's copy, cut and paste keys on the transcript are the app's, in every keyboard layout
// (a letter key of a layout without Latin letters is matched by its place, as the desktop's
// shortcuts are): a copy key copies what the reader's own gesture selected (TranscriptWebPage's
// Copy), from the app's side, as the key goes down, and neither key reaches the page. The page's
// scripts (a key listener that moves the selection, a copy or paste listener that survived its
// guard) never see the reader's keys for the clipboard.
class TranscriptReaderCopy : public QObject {
  Q_OBJECT
public:
  explicit TranscriptReaderCopy(QWebEngineView &view, QObject *parent = nullptr);

  // Whether event is one of the copy keys (Ctrl+C, Ctrl+Insert, …), in any layout.
  static bool isCopyKey(const QKeyEvent &event);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Copies the reader's selection: its plain text as they saw it, without the characters the
  // engine stands for pictures.
  void copy();

  QWebEngineView &view_;
};
