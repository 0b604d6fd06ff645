#pragma once

#include <QList>
#include <QUrl>
#include <QWebEngineView>
#include <functional>

class QMimeData;

// The transcript's web view: files the desktop drops on it go to onFileDrop, one call per file in
// the order the drag lists them; other drags (the page's own among them, whatever files they
// name) keep the web view's own behaviour.
class FileDropWebView : public QWebEngineView {
  Q_OBJECT
public:
  using FileDropHandler = std::function<void(const QUrl &)>;

  explicit FileDropWebView(QWidget *parent = nullptr);

  void setOnFileDrop(FileDropHandler handler) { onFileDrop_ = std::move(handler); }

protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  FileDropHandler onFileDrop_;
  // The drag in progress carries files and is ours; the web view never saw it begin.
  bool draggingFiles_ = false;
};
