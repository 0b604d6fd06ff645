#include "transcript/FileDropWebView.h"

#include "transcript/DroppedFiles.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

FileDropWebView::FileDropWebView(QWidget *parent) : QWebEngineView(parent) {
  setAcceptDrops(true);
}

void FileDropWebView::dragEnterEvent(QDragEnterEvent *event) {
  draggingFiles_ = !DroppedFiles::desktopFiles(event).isEmpty();
  if (!draggingFiles_) {
    QWebEngineView::dragEnterEvent(event);
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void FileDropWebView::dragMoveEvent(QDragMoveEvent *event) {
  if (!draggingFiles_) {
    QWebEngineView::dragMoveEvent(event);
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void FileDropWebView::dragLeaveEvent(QDragLeaveEvent *event) {
  if (!draggingFiles_)
    QWebEngineView::dragLeaveEvent(event);
  draggingFiles_ = false;
}

void FileDropWebView::dropEvent(QDropEvent *event) {
  const QList<QUrl> files = DroppedFiles::desktopFiles(event);
  const bool wasDraggingFiles = draggingFiles_;
  draggingFiles_ = false;
  if (files.isEmpty()) {
    if (wasDraggingFiles) {
      event->ignore();
      return;
    }
    QWebEngineView::dropEvent(event);
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // Copied first: the handler may replace itself while files are being handed over.
  const FileDropHandler handler = onFileDrop_;
  if (!handler)
    return;
  for (const QUrl &file : files)
    handler(file);
}
