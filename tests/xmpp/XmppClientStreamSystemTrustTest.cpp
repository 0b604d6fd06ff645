// The system's certificate authorities as a user's machine has them: each case runs the stream
// in a mount namespace of its own whose /etc/ssl/certs holds only the authorities the case
// installs (hashed as update-ca-certificates leaves them), against a real prosody.
#include "support/ProsodyServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using testsupport::ProsodyServer;

// A certificate folder holding these authorities, or an empty string with the reason in error.
QString systemCertificateFolder(const QTemporaryDir &scratch, const QString &name,
                                const QStringList &authorities, QString *error) {
  // Each name gets a folder of its own under scratch, so several sets of authorities can exist
  // side by side. They last only as long as scratch does.
  const QString folder = scratch.filePath(name);
  QDir().mkpath(folder);
  for (int i = 0; i < authorities.size(); ++i)
    QFile::copy(authorities[i], QDir(folder).filePath(QStringLiteral("authority-%1.pem").arg(i)));
  // OpenSSL finds an authority in a folder by a file name made from the hash of its subject. The
  // rehash creates those names; without them the copied files would not be found.
  QProcess rehash;
  rehash.start(QStringLiteral("openssl"), {QStringLiteral("rehash"), folder});
  // Also true when openssl cannot be started or takes longer than 20 seconds. The error text is
  // written only here, so one error variable can serve several calls.
  if (!rehash.waitForFinished(20000) || rehash.exitCode() != 0) {
    *error = "openssl rehash failed: " + QString::fromUtf8(rehash.readAllStandardError());
    return {};
  }
  return folder;
}

struct ProbeRun {
  // Tells "this machine cannot run the case" apart from a probe that ran and gave a wrong result.
  bool namespaceMade = false;
  QString output;
};

// Runs the probe with `folder` in place of the system's certificate folder.
ProbeRun probeWithSystemAuthorities(const QString &folder, const ProsodyServer &server,
                                    const QString &extraAuthorities = {}) {
  // Private propagation keeps the bind mount inside the new namespace, so the machine's own
  // /etc/ssl/certs stays as it is.
  QStringList unshare{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                      QStringLiteral("private")};
  // Mounting needs root rights. An ordinary user gets them only inside a user namespace in which
  // they are mapped to root.
  if (::geteuid() != 0)
    unshare.prepend(QStringLiteral("--map-root-user"));
  QStringList arguments = unshare;
  // The second "sh" becomes $0 and the folder $1. After the shift, "$@" is the probe with its
  // host, port and domain, and exec puts it in the shell's place, so its exit code and output
  // arrive unchanged. Exit code 97 marks a failed mount.
  arguments << QStringLiteral("sh") << QStringLiteral("-c")
            << QStringLiteral("mount --bind \"$1\" /etc/ssl/certs || exit 97; shift; exec \"$@\"")
            << QStringLiteral("sh") << folder << QStringLiteral(QUORVEX_XMPP_TRUST_PROBE)
            << QStringLiteral("127.0.0.1") << QString::number(server.port()) << server.domain();
  if (!extraAuthorities.isEmpty())
    arguments << extraAuthorities;
  QProcess probe;
  probe.start(QStringLiteral("unshare"), arguments);
  probe.waitForFinished(30000);
  ProbeRun run;
  // The setup can fail in two places: in the mount, seen by code 97, or in unshare itself, whose
  // messages begin with "unshare:".
  run.namespaceMade = probe.exitStatus() == QProcess::NormalExit && probe.exitCode() != 97 &&
                      !probe.readAllStandardError().contains("unshare:");
  run.output = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
  return run;
}

TEST(XmppClientStreamSystemTrustTest, TheSystemsAuthoritiesAreTrustedAndExtrasAddToThem) {
  ProsodyServer good;
  ProsodyServer otherDomain(ProsodyServer::Options{.certificateForDomain = false});
  ProsodyServer expired(ProsodyServer::Options{.expiredCertificate = true});
  for (ProsodyServer *server : {&good, &otherDomain, &expired})
    ASSERT_TRUE(server->start()) << server->error().toStdString();
  // Must outlive the probes, since the folders mounted for them lie inside it.
  QTemporaryDir scratch;
  QString error;
  const QString trustsGood = systemCertificateFolder(scratch, "good", {good.caPath()}, &error);
  const QString trustsOther =
      systemCertificateFolder(scratch, "other", {otherDomain.caPath()}, &error);
  const QString trustsExpired =
      systemCertificateFolder(scratch, "expired", {expired.caPath()}, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();

  struct Case {
    const char *name;
    QString systemFolder;
    const ProsodyServer *server;
    QString extraAuthorities;
    QString expectedStart;
    // A part of the reason that must also appear; left empty, it matches any output.
    QString expectedPart;
  };
  // The first two cases must connect and the others must be refused. In the domain and expiry
  // cases the authority itself is installed, so only the certificate's name or its dates can be
  // the cause, which the expected part confirms.
  const Case cases[] = {
      {"signed by a system authority, nothing passed in", trustsGood, &good, {}, "connected", {}},
      // What a caller passes in is added to the system's authorities, never in their place.
      {"signed by a system authority, another authority passed in",
       trustsGood,
       &good,
       otherDomain.caPath(),
       "connected",
       {}},
      {"signed by an authority the system does not hold",
       trustsOther,
       &good,
       {},
       "disconnected: The server's certificate is not valid for quorvex.test: ",
       {}},
      {"a system authority's certificate for another domain",
       trustsOther,
       &otherDomain,
       {},
       "disconnected: The server's certificate is not valid for quorvex.test: ",
       "host name"},
      {"a system authority's expired certificate",
       trustsExpired,
       &expired,
       {},
       "disconnected: The server's certificate is not valid for quorvex.test: ",
       "expired"},
  };
  for (const Case &c : cases) {
    const ProbeRun run = probeWithSystemAuthorities(c.systemFolder, *c.server, c.extraAuthorities);
    // Skips the rest of the test, not just this case, as the other cases need the same kind of
    // namespace.
    if (!run.namespaceMade)
      GTEST_SKIP() << "this machine gives no private mount namespace (unshare)";
    EXPECT_TRUE(run.output.startsWith(c.expectedStart))
        << c.name << ": " << run.output.toStdString();
    // Case is ignored because the wording after the fixed beginning may be capitalised
    // differently.
    EXPECT_TRUE(run.output.contains(c.expectedPart, Qt::CaseInsensitive))
        << c.name << ": " << run.output.toStdString();
  }
}

} // namespace
