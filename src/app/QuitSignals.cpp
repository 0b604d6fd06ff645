/*
 * Carries a signal from its handler to the event loop over a socket pair. The constructor opens
 * the pair, sets a notifier on the reading end and only then installs the handlers. The pair is
 * global because a signal handler is given no object to work with.
 */
#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is written by the handler, [1] read by the event loop.
int signalSockets[2] = {-1, -1};

void forwardSignal(int signalNumber) {
  // write() may change errno, which the interrupted code may be about to read.
  const int savedErrno = errno;
  const char byte = char(signalNumber);
  // A full socket already holds a wake-up; losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
  errno = savedErrno;
}

bool setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1 &&
         ::fcntl(fd, F_SETFD, FD_CLOEXEC) != -1;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0)
    return;
  // Neither end may block: the handler must not hang on a full socket, and readPending() reads
  // until nothing is left.
  if (!setNonBlocking(signalSockets[0]) || !setNonBlocking(signalSockets[1])) {
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readPending);
  struct sigaction action {};
  action.sa_handler = forwardSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : handled)
    ::sigaction(signalNumber, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  if (!notifier_)
    return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // The default actions return before the sockets close, so that a later signal does not write to
  // a closed descriptor.
  for (const int signalNumber : handled)
    ::sigaction(signalNumber, &action, nullptr);
  delete notifier_;
  notifier_ = nullptr;
  ::close(signalSockets[0]);
  ::close(signalSockets[1]);
  signalSockets[0] = signalSockets[1] = -1;
}

void QuitSignals::readPending() {
  char bytes[16];
  int last = 0;
  ssize_t count;
  // Signals that pile up end in one quit: after the bytes 15 and 2, last is 2.
  while ((count = ::read(signalSockets[1], bytes, sizeof bytes)) > 0)
    last = bytes[count - 1];
  if (last == 0)
    return;
  emit received(last);
  QCoreApplication::quit();
}
