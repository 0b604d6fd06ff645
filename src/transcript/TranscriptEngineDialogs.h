#pragma once

#include <QObject>

class QWidget;

// The windows the web engine opens for a page over its view (the colour chooser an
// `<input type=color>` asks for) are refused: never shown, and closed as soon as they are opened,
// so that the page's input keeps its value. A page gets no dialog of the app's.
class TranscriptEngineDialogs : public QObject {
  Q_OBJECT
public:
  explicit TranscriptEngineDialogs(QWidget &view, QObject *parent = nullptr);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};
