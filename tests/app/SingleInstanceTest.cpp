// One running instance: a second launch hands its documents to the first over the private socket.
#include "AppDesktop.h"
#include "AppProcess.h"
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "app/SingleInstanceServer.h"
#include "platform/Preferences.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using appprocess::UserSession;

// Gives each test an app process that is already listening, in a session of its own. Members are
// destroyed in reverse order, so the process object goes first, then the session it ran in, and
// the desktop turn is given up last.
struct RunningInstance : ::testing::Test {
  // The app reads the keyring every instance of it shares: an account another test stored there
  // would connect from this one too.
  const appdesktop::DesktopTurn turn;
  UserSession user;
  QProcess first;

  // A failed ASSERT here skips the test body, but TearDown still runs, so a process that did start
  // is killed all the same.
  void SetUp() override {
    ASSERT_TRUE(turn.held());
    user.launch(first, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Started does not yet mean listening: a second launch made in between would find nobody to
    // take its documents.
    ASSERT_TRUE(user.waitForListening()) << "the first instance never listened";
  }
  void TearDown() override {
    // Also reached when a test has already killed the process; both calls then have nothing left
    // to do.
    first.kill();
    first.waitForFinished(10000);
  }
  QString pack(const QString &name) const {
    return emoticonfixture::writePack(user.documents + "/" + name, {{"smile.png", {":)"}}});
  }
  // Gives the exit code of a launch that ended by itself. A timeout or a crash gives -1, so a
  // caller expecting 0 fails on either.
  int secondLaunch(const QStringList &arguments) const {
    QProcess second;
    user.launch(second, arguments);
    if (!second.waitForFinished(20000)) {
      // The process has to be gone before its QProcess leaves scope, and a launch that hangs would
      // otherwise stay beside the first instance.
      second.kill();
      second.waitForFinished();
      return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }
};

} // namespace

TEST_F(RunningInstance, ASecondLaunchHandsOverItsDocumentsAndEnds) {
  // The socket is the user's alone.
  const QFile::Permissions permissions = QFileInfo(user.socket()).permissions();
  // One of these four bits is enough to make the masked value nonzero and fail the check. Execute
  // bits are not looked at.
  EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                              QFileDevice::ReadOther | QFileDevice::WriteOther));

  pack("Handed.QuorvexEmojis");
  messagestylefixture::writeBundle(user.documents + "/Chosen.quorvexview",
                                   {.dictBody = messagestylefixture::identified("chosen", "C")});
  // Relative to the folder the second launch starts in, as a file manager may pass them.
  EXPECT_EQ(secondLaunch({"Chosen.quorvexview", "Handed.QuorvexEmojis"}), 0);
  // The second process may end before the first has finished installing, so the result is polled
  // for.
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return QFileInfo(user.installedPack("Handed.QuorvexEmojis")).isDir(); }, 10000));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        // Opened anew on each poll, because another process writes the file and values read
        // earlier would not show the change.
        Preferences stored(user.preferencesFile());
        return stored.stringValue(PreferenceKeys::messageViewStyle) == "adium:chosen";
      },
      10000));
  EXPECT_EQ(first.state(), QProcess::Running);

  // A bare second launch ends too, leaving the first one running.
  EXPECT_EQ(secondLaunch({}), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
}

// Does without the fixture, whose instance starts with no arguments; the desktop turn and the
// final kill are therefore done here.
TEST(FirstInstance, OpensTheDocumentsOfItsOwnCommandLine) {
  const appdesktop::DesktopTurn turn;
  ASSERT_TRUE(turn.held());
  UserSession user;
  emoticonfixture::writePack(user.documents + "/Own.QuorvexEmojis", {{"smile.png", {":)"}}});
  QProcess app;
  user.launch(app, {"Own.QuorvexEmojis", "unrelated.txt"});
  ASSERT_TRUE(app.waitForStarted(10000));
  // Nothing waited for the app to be ready, so this limit covers its start as well as the
  // installation.
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return QFileInfo(user.installedPack("Own.QuorvexEmojis")).isDir(); }, 20000));
  EXPECT_EQ(app.state(), QProcess::Running);
  app.kill();
  app.waitForFinished(10000);
}

TEST_F(RunningInstance, TheSocketTakesOnlyAbsolutePathsOfExistingDocuments) {
  // The pack exists and only its folder is cut off, leaving "Relative.QuorvexEmojis", so the form
  // of the path is the one reason to refuse it.
  const QString relative = QFileInfo(pack("Relative.QuorvexEmojis")).fileName();
  pack("Missing.QuorvexEmojis");
  // Written and then removed, which leaves a path with the right ending and nothing behind it.
  QDir(user.documents + "/Missing.QuorvexEmojis").removeRecursively();
  const QString otherKind = user.documents + "/notes.txt";
  QFile(otherKind).open(QIODevice::WriteOnly);
  const QString valid = pack("Valid.QuorvexEmojis");
  const QString oversized = pack("Oversized.QuorvexEmojis");
  // Spaces are legal between JSON tokens, so the oversized message stays well formed. The padding
  // alone fills the limit, and the brackets and the quoted path push it over.
  const QByteArray padding(SingleInstanceServer::maximumMessageBytes, ' ');

  const QList<QByteArray> refused = {
      "[\"" + relative.toUtf8() + "\"]",
      "[\"" + user.documents.toUtf8() + "/Missing.QuorvexEmojis\"]",
      "[\"" + otherKind.toUtf8() + "\", \"/etc/passwd\", \"/dev/zero\"]",
      "{\"paths\": [\"" + valid.toUtf8() + "\"]}",
      "not json at all \xff\xfe",
      "[\"" + oversized.toUtf8() + "\"" + padding + "]",
  };
  // A successful send says nothing about acceptance; a refusal shows only in the list of installed
  // packs at the end.
  for (const QByteArray &message : refused)
    ASSERT_TRUE(user.send(message));
  // Still listening, and a good message after the bad ones is taken.
  ASSERT_TRUE(user.send("[\"" + valid.toUtf8() + "\"]"));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return QFileInfo(user.installedPack("Valid.QuorvexEmojis")).isDir(); }, 10000));
  // The whole list is compared, so a relative or oversized pack that got through would appear
  // beside the valid one.
  EXPECT_EQ(user.installedPacks(), QStringList{"Valid.QuorvexEmojis"});
}

TEST_F(RunningInstance, AnInstanceThatDiedLeavesNoObstacle) {
  // A killed process gets no chance to remove its socket.
  first.kill();
  ASSERT_TRUE(first.waitForFinished(10000));
  // The socket file is left behind; the next launch takes over.
  QProcess next;
  user.launch(next, {});
  ASSERT_TRUE(next.waitForStarted(10000));
  // The old socket file may still exist, so its presence proves nothing; only an accepted
  // connection shows that somebody listens.
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        QLocalSocket probe;
        probe.connectToServer(user.socket());
        return probe.waitForConnected(200);
      },
      20000));
  // Had it taken the dead instance for a live one, it would have handed over and ended.
  EXPECT_EQ(next.state(), QProcess::Running);
  next.kill();
  next.waitForFinished(10000);
}

TEST(SingleInstanceClaims, OneInstanceListensAndOneThatCannotRunsAlone) {
  QTemporaryDir folder;
  SingleInstanceServer first(folder.path());
  SingleInstanceServer second(folder.path());
  EXPECT_EQ(first.claim(), SingleInstanceServer::Claim::running);
  // The first server is still in scope and keeps its claim, though both live in one process.
  EXPECT_EQ(second.claim(), SingleInstanceServer::Claim::another);

  // Something else stands where the socket goes: this instance runs, without taking documents.
  QTemporaryDir blocked;
  // A folder under the socket's name keeps a socket from being created there.
  ASSERT_TRUE(QDir(blocked.path()).mkdir(SingleInstanceServer::socketName));
  SingleInstanceServer alone(blocked.path());
  EXPECT_EQ(alone.claim(), SingleInstanceServer::Claim::unshared);
  EXPECT_FALSE(alone.error().isEmpty());
  // Even the instance without a socket holds the claim while it lives, so a later one is still
  // told about it.
  EXPECT_EQ(SingleInstanceServer(blocked.path()).claim(), SingleInstanceServer::Claim::another);
}

TEST(SingleInstanceMessages, OnlyAnArrayOfTextsWithinTheLimitIsRead) {
  QTemporaryDir folder;
  const QString pack =
      emoticonfixture::writePack(folder.filePath("Kept.QuorvexEmojis"), {{"a.png", {":)"}}});
  const QByteArray quoted = "\"" + pack.toUtf8() + "\"";
  // An empty array is a valid message with no paths, distinct from nullopt, which means the
  // message was refused.
  EXPECT_EQ(SingleInstanceServer::decode("[]"), QStringList());
  // Unusable entries are dropped one by one without refusing the rest: 7 and null are not texts,
  // and "x" is not an absolute path.
  EXPECT_EQ(SingleInstanceServer::decode("[" + quoted + ", 7, null, \"x\"]"), QStringList{pack});
  EXPECT_EQ(SingleInstanceServer::decode("\"" + pack.toUtf8() + "\""), std::nullopt);
  QByteArray many = "[" + quoted;
  // One path is there already, so the loop brings the count to maximumPaths + 1, one too many.
  for (int index = 0; index < SingleInstanceServer::maximumPaths; ++index)
    many += "," + quoted;
  EXPECT_EQ(SingleInstanceServer::decode(many + "]"), std::nullopt);
}
