#pragma once

#include <QObject>
#include <array>
#include <csignal>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into the application's ordinary quit, the one the Quit command takes,
// so that histories are flushed and the sessions closed as they are then. The signal handler only
// writes the signal's number into a socket pair; the event loop reads it and quits.
//
// One instance at a time: the handlers are the process's. Destroying it restores the default
// actions.
class QuitSignals : public QObject {
  Q_OBJECT
public:
  static constexpr std::array<int, 2> handled{SIGTERM, SIGINT};

  explicit QuitSignals(QObject *parent = nullptr);
  ~QuitSignals() override;

  // Whether the handlers are installed; when not, the signals keep their default actions.
  bool isInstalled() const { return notifier_ != nullptr; }

signals:
  // A handled signal arrived, in the event loop's turn after it; the application is quitting.
  void received(int signalNumber);

private:
  void readPending();

  QSocketNotifier *notifier_ = nullptr;
};
