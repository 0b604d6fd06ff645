/*
 * Drives a session's downloads with hand-built TDLib objects and checks where a finished file ends
 * up. The fixture's session sends its requests into a lambda that records them, so the test plays
 * TDLib itself: it seeds the owner and file ID maps in the session state, starts a fetch or feeds
 * in an update, and then checks state, signals and outcomes. The first tests follow file 7 to the
 * avatars, sticker previews and message media that wait for it. The later ones follow document
 * fetches, whose replies are matched by the token a request carries under @extra. The maps must be
 * filled before the call under test, since they tie a bare file number to what waits for it.
 */
#include "TelegramCaseName.h"
#include "support/telegram/TdlibTestObjects.h"
#include "telegram/TelegramDownloads.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using DownloadsLoadResult = DocumentSaver::LoadResult;

struct DownloadsSentRequest {
  QString type;
  QJsonObject fields;
};

// The size of 5 matches the five bytes that writeDownloadsFile puts on disk. An unfinished file
// reports 1 of 5 bytes and an active download but keeps the path it was given, so a test can offer
// an existing path that must still be ignored.
QJsonObject downloadsFile(qint64 id, const QString &path, bool completed) {
  const QJsonObject local{{"@type", "localFile"},
                          {"path", path},
                          {"can_be_downloaded", true},
                          {"can_be_deleted", true},
                          {"is_downloading_active", !completed},
                          {"is_downloading_completed", completed},
                          {"download_offset", 0},
                          {"downloaded_prefix_size", completed ? 5 : 1},
                          {"downloaded_size", completed ? 5 : 1}};
  // The remote half is the same for finished and unfinished files, so the local half alone decides
  // how an arrival is treated.
  const QJsonObject remote{{"@type", "remoteFile"},
                           {"id", "AgAD"},
                           {"unique_id", "AQAD"},
                           {"is_uploading_active", false},
                           {"is_uploading_completed", true},
                           {"uploaded_size", 5}};
  return schemaChecked({{"@type", "file"},
                        {"id", id},
                        {"size", 5},
                        {"expected_size", 5},
                        {"local", local},
                        {"remote", remote}});
}

QJsonObject downloadsUpdateFile(const QJsonObject &file) {
  return schemaChecked({{"@type", "updateFile"}, {"file", file}});
}

QJsonObject downloadsError(int code, const QString &message) {
  return schemaChecked({{"@type", "error"}, {"code", code}, {"message", message}});
}

// The object is taken by value, so the caller's copy stays without a token. TDLib echoes a
// request's @extra in its answer; this puts the token in the same nested place from which fetch()
// reads it.
QJsonObject downloadsWithExtra(QJsonObject object, const QString &token) {
  object.insert("@extra", QJsonObject{{"document_save", token}});
  return object;
}

class TelegramWindowDownloadsTest : public testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without a usable
  // folder.
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    onDisk = writeDownloadsFile("photo.jpg");
  }

  // Uses EXPECT because the ASSERT macros need a function that returns void. The file is flushed
  // and closed when the local QFile goes out of scope, so the content is complete by the time the
  // caller has the path.
  QString writeDownloadsFile(const QString &name) {
    const QString path = folder.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("bytes");
    return path;
  }

  TelegramSessionState &state() { return session.state(); }

  // A message without a path has no local copy yet. Its id is combined with the chat's in the
  // state maps: message "55" in chat "100" is found under "100:55".
  Message documentMessage(const QString &id, const std::optional<QString> &path = std::nullopt) {
    Message message;
    message.id = id;
    message.documentName = "report.pdf";
    message.documentPath = path;
    return message;
  }

  // Starts a fetch and keeps its outcomes; the token is the one the request carries.
  QString fetch(const Message &message, const QString &chatID = "100") {
    // The callback may run inside this call, or later when a reply or a time-out is handled, so
    // tests look at the results list rather than at a return value.
    session.downloads().downloadDocument(
        message, chatID, [this](const DownloadsLoadResult &result) { results.append(result); });
    // With nothing sent there is no token to read, and last() must not be called on an empty list.
    // Callers that need a request check for this empty string.
    if (sent.isEmpty())
      return {};
    return sent.last().fields.value("@extra").toObject().value("document_save").toString();
  }

  QTemporaryDir folder;
  QString onDisk;
  QList<DownloadsSentRequest> sent;
  QList<DownloadsLoadResult> results;
  // Declared last on purpose: members are destroyed in reverse order, so the session goes before
  // the lists that its sender and the fetch callbacks write to.
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent.append({type, fields});
  }};
};

// ---- Arrivals ----

// What waits for file 7, and what the arrival must leave behind.
struct DownloadsArrivalCase {
  const char *name;
  bool chatAvatar = false;
  // When false, an avatar owner entry still names chat 100 but the session has no such chat to
  // fill.
  bool chatInList = true;
  bool stickerPreview = false;
  bool messageMedia = false;
  bool completed = true;
  // When false, the file object names a path in the folder at which nothing was created.
  bool fileExists = true;
  // Chooses the entry point: true wraps the file in an updateFile, false hands over the bare file
  // object, as a direct reply would carry it.
  bool viaUpdate = true;
  // The expectations default to false, so a case states just what should arrive and still checks
  // that the other places stay empty.
  bool expectChatAvatar = false;
  bool expectSticker = false;
  bool expectMedia = false;
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const DownloadsArrivalCase &c, std::ostream *out) {
  *out << c.name;
}

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class TelegramWindowDownloadsArrival : public TelegramWindowDownloadsTest,
                                       public testing::WithParamInterface<DownloadsArrivalCase> {};

TEST_P(TelegramWindowDownloadsArrival, FillsWhatWaitsForTheFile) {
  const DownloadsArrivalCase &c = GetParam();
  Chat chat;
  chat.id = "100";
  if (c.chatInList)
    session.setChats({chat});
  if (c.chatAvatar)
    state().chatAvatarOwners.insert(7, "100");
  // Two choices wait under the same file, so a single arrival has to fill both. The check below
  // therefore expects the path twice.
  if (c.stickerPreview) {
    StickerChoice first;
    first.id = 1;
    first.fileID = 7;
    StickerChoice second = first;
    second.id = 2;
    state().pendingRecentStickers.insert(7, {first, second});
  }
  if (c.messageMedia)
    state().messageMediaOwners.add(7, {"100", "55"});
  const QString path = c.fileExists ? onDisk : folder.filePath("gone.jpg");
  const QJsonObject file = downloadsFile(7, path, c.completed);

  if (c.viaUpdate)
    session.downloads().handleUpdateFile(downloadsUpdateFile(file));
  else
    session.downloads().applyDownloadedFile(file);

  // An empty chat list has no element 0, so it is read as "no avatar", which is what the unlisted
  // chat case expects.
  const std::optional<QString> avatar =
      session.chats().isEmpty() ? std::nullopt : session.chats()[0].avatarPath;
  EXPECT_EQ(avatar, c.expectChatAvatar ? std::optional(onDisk) : std::nullopt);
  QStringList stickerPaths;
  for (const StickerChoice &choice : session.recentStickers())
    stickerPaths.append(choice.path);
  EXPECT_EQ(stickerPaths, c.expectSticker ? QStringList({onDisk, onDisk}) : QStringList());
  // The waiting entry must go exactly when the stickers are published. In "stillDownloading" there
  // is a preview but no expected sticker, so the entry must remain for a later arrival.
  EXPECT_EQ(state().pendingRecentStickers.contains(7), c.stickerPreview && !c.expectSticker);
  // value() returns an empty string for a missing key, so the cases without expected media pass
  // when nothing was recorded.
  EXPECT_EQ(state().messageMediaPaths.value("100:55"), c.expectMedia ? onDisk : QString());
}

// "stillDownloading" offers a path that exists, so the completed flag alone must hold back all
// three waiters. "completedButMissingOnDisk" is the reverse: the flag is set but the path leads
// nowhere.
INSTANTIATE_TEST_SUITE_P(
    Files, TelegramWindowDownloadsArrival,
    testing::Values(
        DownloadsArrivalCase{.name = "chatAvatar", .chatAvatar = true, .expectChatAvatar = true},
        DownloadsArrivalCase{.name = "chatAvatarFromAFileReply",
                             .chatAvatar = true,
                             .viaUpdate = false,
                             .expectChatAvatar = true},
        DownloadsArrivalCase{
            .name = "avatarOfAChatNoLongerListed", .chatAvatar = true, .chatInList = false},
        DownloadsArrivalCase{.name = "stillDownloading",
                             .chatAvatar = true,
                             .stickerPreview = true,
                             .messageMedia = true,
                             .completed = false},
        DownloadsArrivalCase{.name = "completedButMissingOnDisk",
                             .chatAvatar = true,
                             .messageMedia = true,
                             .fileExists = false},
        DownloadsArrivalCase{.name = "avatarAndStickerPreviewAtOnce",
                             .chatAvatar = true,
                             .stickerPreview = true,
                             .expectChatAvatar = true,
                             .expectSticker = true},
        DownloadsArrivalCase{.name = "messageMedia", .messageMedia = true, .expectMedia = true},
        DownloadsArrivalCase{.name = "nobodyWaits"}),
    conversiontest::CaseName());

TEST_F(TelegramWindowDownloadsTest, AFileWithoutAnIntegerIdChangesNothing) {
  state().messageMediaOwners.add(7, {"100", "55"});
  QJsonObject file = downloadsFile(7, onDisk, true);
  // The text "7" would lead to the waiting message if it were converted to a number, so this shows
  // that the id's JSON type counts. The empty object further down covers an id that is absent.
  file.insert("id", "7");
  session.downloads().applyDownloadedFile(file);
  session.downloads().applyDownloadedFile({});
  EXPECT_TRUE(state().messageMediaPaths.isEmpty());
}

TEST_F(TelegramWindowDownloadsTest, AMediaArrivalRepublishesItsChat) {
  state().rawMessagesByChat.insert("100", {incomingTextMessage(55, 9, "100")});
  state().messageMediaOwners.add(7, {"100", "55"});
  QSignalSpy published(&session, &TelegramSession::messagesByChatChanged);
  session.downloads().handleUpdateFile(downloadsUpdateFile(downloadsFile(7, onDisk, true)));
  // The number of signals is left open; the test needs at least one. The size check then makes
  // sure that republishing did not duplicate the stored message.
  EXPECT_GE(published.count(), 1);
  EXPECT_EQ(session.messagesByChat().value("100").size(), 1);
}

TEST_F(TelegramWindowDownloadsTest, AUserAvatarRepublishesTheChatsShowingThemOnTheNextTurn) {
  // User 9 writes in chats 100 and 200 and user 8 in chat 300, so an avatar for user 9 concerns
  // two of the three chats.
  User ada;
  ada.name = "Ada";
  state().telegramUsers.insert(9, ada);
  state().userAvatarOwners.insert(7, 9);
  state().rawMessagesByChat.insert("100", {incomingTextMessage(1, 9, "100")});
  state().rawMessagesByChat.insert("200", {incomingTextMessage(2, 9, "200")});
  state().rawMessagesByChat.insert("300", {incomingTextMessage(3, 8, "300")});
  // Stored messages are published as they arrive.
  for (const QString chatID : {"100", "200", "300"})
    session.history().publishMessages(chatID);
  // The spy is created after the first publishing, so it counts what the avatar sets off and
  // nothing earlier.
  QSignalSpy published(&session, &TelegramSession::messagesByChatChanged);

  session.downloads().handleUpdateFile(downloadsUpdateFile(downloadsFile(7, onDisk, true)));
  // The path is stored on the user at once, but the chats are not republished inside this call;
  // that waits in the event queue.
  EXPECT_EQ(state().telegramUsers.value(9).avatarPath, onDisk);
  EXPECT_EQ(published.count(), 0);

  // Delivers the queued calls addressed to the session and nothing else, which stands for the next
  // turn of the event loop.
  QCoreApplication::sendPostedEvents(&session, QEvent::MetaCall);
  // Two signals for chats 100 and 200. A third would mean that chat 300 was republished without
  // need.
  EXPECT_EQ(published.count(), 2);
  for (const QString chatID : {"100", "200"}) {
    ASSERT_EQ(session.messagesByChat().value(chatID).size(), 1);
    EXPECT_EQ(session.messagesByChat().value(chatID)[0].sender.avatarPath, onDisk);
  }
}

TEST_F(TelegramWindowDownloadsTest, AnAvatarOfAnUnknownUserChangesNothing) {
  // The owner entry names user 9, who is not in telegramUsers. A lookup that inserts missing keys
  // would leave an empty user behind, which the check below would catch.
  state().userAvatarOwners.insert(7, 9);
  session.downloads().handleUpdateFile(downloadsUpdateFile(downloadsFile(7, onDisk, true)));
  EXPECT_FALSE(state().telegramUsers.contains(9));
}

// ---- Document fetch: outcomes known at once ----

struct DownloadsImmediateCase {
  const char *name;
  bool onDisk;
  bool fileIDRecorded;
  // Chooses the session: true uses the fixture's recording one, false a session built without a
  // sender.
  bool withSender;
  std::optional<QString> error; // nothing: success with the file on disk
  // True when no outcome is known yet: the fetch must leave as a request and stay open.
  bool sends = false;
};

void PrintTo(const DownloadsImmediateCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramWindowDownloadsImmediate
    : public TelegramWindowDownloadsTest,
      public testing::WithParamInterface<DownloadsImmediateCase> {};

TEST_P(TelegramWindowDownloadsImmediate, CompletesBeforeReturning) {
  const DownloadsImmediateCase &c = GetParam();
  // Without a request sender the session stands for a real one that is not signed in.
  TelegramSession offline;
  TelegramSession &target = c.withSender ? session : offline;
  if (c.fileIDRecorded)
    target.state().documentFileIDs.insert("100:55", 7);
  // The missing file is given as a path that was not created, not as an absent path, so the code
  // has to look at the disk instead of trusting the message.
  const Message message =
      documentMessage("55", c.onDisk ? std::optional(onDisk) : folder.filePath("deleted.pdf"));
  QList<DownloadsLoadResult> outcomes;
  target.downloads().downloadDocument(
      message, "100", [&outcomes](const DownloadsLoadResult &result) { outcomes.append(result); });

  // An open fetch has no outcome to compare, so the check ends with the request: exactly one, for
  // the recorded file 7.
  if (c.sends) {
    EXPECT_TRUE(outcomes.isEmpty());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].fields.value("file_id").toInteger(), 7);
    return;
  }
  ASSERT_EQ(outcomes.size(), 1);
  const DownloadsLoadResult expected =
      c.error ? DownloadsLoadResult(DocumentSaveError{*c.error}) : DownloadsLoadResult(onDisk);
  EXPECT_EQ(outcomes[0], expected);
  EXPECT_TRUE(sent.isEmpty());
  // A fetch that ended at once must not leave an entry among the running downloads.
  EXPECT_TRUE(target.state().documentDownloads.isEmpty());
}

// The cases fix the order of the checks. A file on disk wins even without a sender, then a missing
// file ID is reported, and the missing connection comes last: with both lacking, the outcome is
// unavailableError, not notConnectedError.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, TelegramWindowDownloadsImmediate,
    testing::Values(DownloadsImmediateCase{"alreadyOnDisk", true, true, true, std::nullopt},
                    DownloadsImmediateCase{"onDiskWhileNotReady", true, true, false, std::nullopt},
                    DownloadsImmediateCase{"noFileIDWhileSignedIn", false, false, true,
                                           TelegramDownloads::unavailableError},
                    DownloadsImmediateCase{"noFileIDIsReportedBeforeNotReady", false, false, false,
                                           TelegramDownloads::unavailableError},
                    DownloadsImmediateCase{"notReady", false, true, false,
                                           TelegramDownloads::notConnectedError},
                    DownloadsImmediateCase{"deletedSinceGoesToTdlibAgain", false, true, true,
                                           std::nullopt, true}),
    conversiontest::CaseName());

// ---- Document fetch: replies ----

struct DownloadsReplyCase {
  const char *name;
  // A function instead of a finished object, because the path lies in a temporary folder that
  // exists only once the fixture has been built.
  std::function<QJsonObject(const QString &onDisk)> reply;
  std::optional<QString> error; // nothing: success with the file on disk
};

void PrintTo(const DownloadsReplyCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramWindowDownloadsReply : public TelegramWindowDownloadsTest,
                                     public testing::WithParamInterface<DownloadsReplyCase> {};

TEST_P(TelegramWindowDownloadsReply, EndsTheFetchOnceAndGoesNoFurther) {
  const DownloadsReplyCase &c = GetParam();
  state().documentFileIDs.insert("100:55", 7);
  // The same message also waits for file 7 as media, so a successful reply has to record its path
  // there as well, while an error must leave the entry out.
  state().messageMediaOwners.add(7, {"100", "55"});
  // Zero makes the time-out due on the next turn of the event loop. The reply is handled before
  // the loop turns, so it wins without a real wait.
  state().documentFetchTimeoutInterval = std::chrono::milliseconds(0);
  const QString token = fetch(documentMessage("55"));
  ASSERT_FALSE(token.isEmpty());

  session.handle(downloadsWithExtra(c.reply(onDisk), token));
  ASSERT_EQ(results.size(), 1);
  const DownloadsLoadResult expected =
      c.error ? DownloadsLoadResult(DocumentSaveError{*c.error}) : DownloadsLoadResult(onDisk);
  EXPECT_EQ(results[0], expected);
  EXPECT_EQ(state().messageMediaPaths.value("100:55"), c.error ? QString() : onDisk);

  // The cancelled time-out never fires, and a repeated reply finds nothing to end.
  QCoreApplication::processEvents();
  // The token was used up by the first reply, so the same object is no longer recognised and the
  // callback is not run a second time.
  EXPECT_FALSE(session.downloads().resolveDocumentSave(downloadsWithExtra(c.reply(onDisk), token)));
  EXPECT_EQ(results.size(), 1);
}

// "unfinishedFile" carries a path that exists and still fails, so a reply counts as success by its
// completed flag and not by its path.
INSTANTIATE_TEST_SUITE_P(
    Replies, TelegramWindowDownloadsReply,
    testing::Values(
        DownloadsReplyCase{"completedFile",
                           [](const QString &path) { return downloadsFile(7, path, true); },
                           std::nullopt},
        DownloadsReplyCase{"unfinishedFile",
                           [](const QString &path) { return downloadsFile(7, path, false); },
                           TelegramDownloads::failedError},
        DownloadsReplyCase{"errorWithItsText",
                           [](const QString &) { return downloadsError(400, "FILE_ID_INVALID"); },
                           "FILE_ID_INVALID"},
        // An internal error's text is never shown: the plain sentence stands in for it.
        DownloadsReplyCase{"internalErrorIsNeverShown",
                           [](const QString &) {
                             return downloadsError(TelegramDownloads::internalErrorCode,
                                                   "Request aborted");
                           },
                           TelegramDownloads::failedError}),
    conversiontest::CaseName());

TEST_F(TelegramWindowDownloadsTest, TimesOutOnceAndALateReplyIsDispatchedAsUsual) {
  state().documentFileIDs.insert("100:55", 7);
  state().documentFetchTimeoutInterval = std::chrono::milliseconds(0);
  const QString token = fetch(documentMessage("55"));
  // Even with a zero interval the time-out needs the event loop, so nothing has ended when the
  // fetch returns.
  EXPECT_TRUE(results.isEmpty());

  QCoreApplication::processEvents();
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0], DownloadsLoadResult(DocumentSaveError{TelegramDownloads::timedOutError}));
  // The time-out removes the fetch's entry. This is why the late reply below, though its token is
  // genuine, is not taken as the end of a fetch.
  EXPECT_TRUE(state().documentDownloads.isEmpty());

  EXPECT_FALSE(session.downloads().resolveDocumentSave(
      downloadsWithExtra(downloadsFile(7, onDisk, true), token)));
  QCoreApplication::processEvents();
  EXPECT_EQ(results.size(), 1);
}

TEST_F(TelegramWindowDownloadsTest, TwoFetchesOfOneDocumentEndIndependently) {
  state().documentFileIDs.insert("100:55", 7);
  const QString first = fetch(documentMessage("55"));
  const QString second = fetch(documentMessage("55"));
  ASSERT_EQ(sent.size(), 2);
  EXPECT_NE(first, second);
  // Equal to its own upper-case form, so the token contains no lower-case letters.
  EXPECT_EQ(first, first.toUpper());

  // The second fetch is answered first. Both ask for file 7, so matching by file instead of by
  // token could end the wrong one.
  session.handle(downloadsWithExtra(downloadsError(400, "second failed"), second));
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0], DownloadsLoadResult(DocumentSaveError{"second failed"}));
  session.handle(downloadsWithExtra(downloadsFile(7, onDisk, true), first));
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[1], DownloadsLoadResult(onDisk));
}

TEST_F(TelegramWindowDownloadsTest, AGoneSessionNeverCompletesItsFetches) {
  int completions = 0;
  {
    // Even a sender that does nothing counts as a connection, so the fetch stays open instead of
    // ending with notConnectedError.
    TelegramSession doomed([](const QString &, const QJsonObject &) {});
    doomed.state().documentFileIDs.insert("100:55", 7);
    // The time-out is already due when the session is destroyed at the end of the block. The
    // counter lives outside the block, so a completion that still came through would be counted.
    doomed.state().documentFetchTimeoutInterval = std::chrono::milliseconds(0);
    doomed.downloads().downloadDocument(
        documentMessage("55"), "100",
        [&completions](const DownloadsLoadResult &) { ++completions; });
  }
  QCoreApplication::processEvents();
  // processEvents() leaves deferred deletions alone, so they are flushed separately here; a null
  // receiver means those of every object.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(completions, 0);
}

// Three objects that must be passed on: one without @extra, one with a well-formed token that no
// fetch owns, and one whose token is a number instead of text.
TEST_F(TelegramWindowDownloadsTest, ObjectsForNoFetchAreLeftToTheDispatcher) {
  EXPECT_FALSE(session.downloads().resolveDocumentSave(downloadsFile(7, onDisk, true)));
  EXPECT_FALSE(session.downloads().resolveDocumentSave(
      downloadsWithExtra(downloadsError(400, "x"), "00000000-0000-0000-0000-000000000000")));
  QJsonObject numericToken = downloadsError(400, "x");
  numericToken.insert("@extra", QJsonObject{{"document_save", 5}});
  EXPECT_FALSE(session.downloads().resolveDocumentSave(numericToken));
}

TEST(TelegramWindowDownloadsErrors, OnlyCode406IsInternal) {
  EXPECT_TRUE(TelegramDownloads::isInternalError(downloadsError(406, "x")));
  EXPECT_FALSE(TelegramDownloads::isInternalError(downloadsError(400, "x")));
  // The 406 here is a file's id, so the object's type has to be checked as well as the number.
  EXPECT_FALSE(TelegramDownloads::isInternalError(downloadsFile(406, "", false)));
}

// ---- Request shape ----

TEST_F(TelegramWindowDownloadsTest, TheDocumentRequestFitsTdlib) {
  state().documentFileIDs.insert("100:55", 7);
  const QString token = fetch(documentMessage("55"));
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].type, "downloadFile");
  EXPECT_TRUE(fitsTdlib(sent[0].type, sent[0].fields));
  // Compares the whole object, so an additional field fails as surely as a missing one. With
  // synchronous set, TDLib answers when the download has ended and not when it starts, which lets
  // a single reply settle the fetch; offset and limit 0 ask for the whole file.
  const QJsonObject expected{
      {"file_id", 7}, {"priority", 32},      {"offset", 0},
      {"limit", 0},   {"synchronous", true}, {"@extra", QJsonObject{{"document_save", token}}}};
  EXPECT_EQ(sent[0].fields, expected);
}

} // namespace
