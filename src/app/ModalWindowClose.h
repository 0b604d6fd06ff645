#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

// The window manager's close of a window that a sheet blocks (the options window, an alert, the
// welcome) quits the application as the Quit command does. Qt drops such a close before the
// window sees it, so it is read from the X events here; a window that nothing blocks gets its
// close event as usual.
class ModalWindowClose : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
public:
  // window: the window whose close quits.
  explicit ModalWindowClose(QWidget &window, QObject *parent = nullptr);
  ~ModalWindowClose() override;

  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
  QWidget &window_;
  // The X atoms of the close request; none off X.
  quint32 protocolsAtom_ = 0;
  quint32 deleteWindowAtom_ = 0;
};
