/*
 * Writes an InspIRCd configuration with one plain and one TLS port on loopback and runs the server
 * on it in the foreground. start() prepares, writes the file and launches, and gives false at the
 * first step that fails; stop() ends the process, and the destructor calls it.
 */
#include "support/InspircdServer.h"

namespace testsupport {

namespace {

// The connect class as /etc/inspircd/inspircd.conf of the Debian package has it, but for the
// look-up of the client's host name (there is no name server on a test machine to answer it).
constexpr auto shippedConnectClass = R"(<connect allow="*"
         resolvehostnames="no"
         timeout="60"
         threshold="10"
         pingfreq="120"
         hardsendq="262144"
         softsendq="8192"
         recvq="8192"
         localmax="3"
         globalmax="3">
)";

} // namespace

InspircdServer::~InspircdServer() {
  stop();
}

bool InspircdServer::start() {
  if (!prepare())
    return false;
  const QString config =
      QStringLiteral(
          R"(<server name="irc.inspircd.test" description="Quorvex test server" network="Quorvex">
<admin name="Test" nick="Test" email="test@localhost">
<module name="ssl_gnutls">
<module name="blockcolor">
<module name="callerid">
<module name="cap">
<module name="ircv3">
<module name="ircv3_batch">
<module name="ircv3_echomessage">
<module name="ircv3_labeledresponse">
<sslprofile name="Clients" provider="gnutls" certfile="%1" keyfile="%2" hash="sha256" requestclientcert="no">
<bind address="127.0.0.1" port="%3" type="clients">
<bind address="127.0.0.1" port="%4" type="clients" sslprofile="Clients">
<pid file="%5">
<log method="file" type="* -USERINPUT -USEROUTPUT" level="default" target="%6">
<dns server="127.0.0.1" timeout="5">
<options prefixquit="Quit: " syntaxhints="no" announcets="yes" hostintopic="yes" pingwarning="15" splitwhois="no" exemptchanops="">
<security hideserver="" userstats="Pu" customversion="" flatlinks="no" hidesplits="no" hideulines="no" hidebans="no" maxtargets="20">
<performance quietbursts="yes" softlimit="1024" somaxconn="128" netbuffersize="10240">
)")
          .arg(dir_.filePath(QStringLiteral("server.pem")),
               dir_.filePath(QStringLiteral("server.key")))
          .arg(port_)
          .arg(tlsPort_)
          .arg(dir_.filePath(QStringLiteral("inspircd.pid")),
               dir_.filePath(QStringLiteral("inspircd.log"))) +
      QLatin1String(shippedConnectClass);
  if (!writeFile(QStringLiteral("inspircd.conf"), config.toUtf8()))
    return false;

  // With --nofork the server stays in the process that process_ holds, so stop() ends the server
  // itself and not a parent that has already left.
  return launch(process_, QStringLiteral("inspircd"),
                {QStringLiteral("--config=") + dir_.filePath(QStringLiteral("inspircd.conf")),
                 QStringLiteral("--nofork"), QStringLiteral("--runasroot")});
}

void InspircdServer::stop() {
  endProcess(process_);
}

} // namespace testsupport
