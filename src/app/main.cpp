#include "app/ApplicationIcon.h"
#include "app/DocumentPaths.h"
#include "app/QuitSignals.h"
#include "app/Quorvex5App.h"
#include "app/SingleInstanceClient.h"
#include "app/SingleInstanceServer.h"
#include "platform/QuitDrain.h"
#include "transcript/TranscriptRendering.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char *argv[]) {
  // Before any thread runs: what the web engine and the X platform read from the environment.
  TranscriptRendering::decideAtStart(argc, argv);
  QApplication app(argc, argv);
  // A session's end or a Ctrl+C in the terminal quits as the Quit command does, also when it
  // comes while the app is still starting.
  const QuitSignals quitSignals;
  QApplication::setOrganizationName(QStringLiteral("Quorvex"));
  QApplication::setApplicationName(QStringLiteral("Quorvex 5"));
  QApplication::setDesktopFileName(QStringLiteral("quorvex5"));
  QApplication::setWindowIcon(ApplicationIcon::make());

  // The arguments left after Qt's own are the documents the file manager opened with us.
  const QStringList paths =
      DocumentPaths::absolute(QApplication::arguments().mid(1), QDir::currentPath());

  SingleInstanceServer server;
  const SingleInstanceServer::Claim claim = server.claim();
  if (claim == SingleInstanceServer::Claim::another) {
    // Another instance runs: it gets the paths (and comes forward), this one ends.
    SingleInstanceClient client(server.socketPath());
    QObject::connect(&client, &SingleInstanceClient::finished, &app, [](bool delivered) {
      if (!delivered)
        std::fputs("Quorvex 5 is running but did not answer.\n", stderr);
      QApplication::exit(delivered ? 0 : 1);
    });
    client.forward(paths);
    return QApplication::exec();
  }

  if (claim == SingleInstanceServer::Claim::unshared)
    std::fprintf(stderr, "Quorvex 5 cannot take documents from later launches: %s\n",
                 qPrintable(server.error()));
  Quorvex5App quorvex(server);
  quorvex.start(paths);
  // What the quit began to close (a Jabber stream's close) is written out while the sessions
  // still exist, within a bound.
  return QuitDrain::runApplication();
}
