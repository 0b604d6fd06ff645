#pragma once

#include "support/IrcTestServer.h"

#include <QProcess>

namespace testsupport {

// A real InspIRCd for tests on 127.0.0.1, on free ports (plain and TLS), with the connect class
// the Debian package ships (ten commands at once, then one a second; 8 KB of unread lines before
// "Excess Flood"; three connections from one address), and the modules that refuse messages
// line by line: blockcolor (channel mode +c) and callerid (user mode +g), and those that tell a
// client what became of its messages (capability negotiation, echo-message, labeled-response
// and the batches it needs). Stopped by the process id it was started with.
class InspircdServer : public IrcTestServer {
public:
  InspircdServer() = default;
  ~InspircdServer() override;

  bool start() override;
  void stop() override;

protected:
  qint64 processId() const override { return process_.processId(); }

private:
  QProcess process_;
};

} // namespace testsupport
