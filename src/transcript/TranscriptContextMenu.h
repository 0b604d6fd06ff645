#pragma once

#include <QObject>
#include <QPoint>
#include <QUrl>

class QMenu;
class QWebEngineView;

// The transcript's right-click menu: what a reader of a conversation needs and nothing of a
// browser's. Copy when the reader has selected text, Copy Link on a link the transcript would open
// in the browser, and Select All; nothing that navigates, reloads or saves the page or shows its
// source.
class TranscriptContextMenu : public QObject {
  Q_OBJECT
public:
  static constexpr auto menuName = "transcriptContextMenu";
  static constexpr auto copyName = "transcriptCopy";
  static constexpr auto copyLinkName = "transcriptCopyLink";
  static constexpr auto selectAllName = "transcriptSelectAll";

  // Replaces view's own menu for as long as this object lives (a child of view).
  explicit TranscriptContextMenu(QWebEngineView &view);

  // The menu for the view's last context-menu request, owned by the caller.
  QMenu *create();

private:
  void show(const QPoint &position);

  QWebEngineView &view_;
};
