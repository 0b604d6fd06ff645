#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <memory>

class QMimeData;
class QWebEngineView;

// The desktop's clipboard holds only what the app writes itself. The web engine writes what a
// page's script asks for (a copy listener's data, a clipboard call), from any realm or frame of
// the page, on the app's side, only within the engine's activation span after the reader's click
// or key on the page: a write the app did not make then, while no other widget of the app's has
// the focus, is taken back at once, leaving what the clipboard held before (or nothing, where
// another program held it). The app's own copies go through write().
class TranscriptClipboardGuard : public QObject {
  Q_OBJECT
public:
  // How long the engine lets a page act on the reader's click or key.
  static constexpr qint64 activationMs = 5000;

  explicit TranscriptClipboardGuard(QWebEngineView &view, QObject *parent = nullptr);
  ~TranscriptClipboardGuard() override;

  // Puts data on the clipboard as the app's own (takes it).
  static void write(QMimeData *data);
  static void writeText(const QString &text);
  // A copy of data, every format of it (none for none).
  static std::unique_ptr<QMimeData> copied(const QMimeData *data);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Whether the reader is on this view: a write now is its page's.
  bool readersPlace() const;

  QWebEngineView &view_;
  QElapsedTimer sinceInput_;
};
