/*
 * Follows stickers from a load to the list that the session shows. A load puts a new request id in
 * the session's state and sends requests tagged with it; replies are first sorted by that tag,
 * then handed to the handler for their type, which fills the list, asks for whole sets and starts
 * preview downloads. The tests play TDLib's part: they record what is sent and pass hand-built
 * replies straight to the handlers. List, waiting downloads, requested sets, error and loaded flag
 * all live in the session, so the order of calls within a test matters.
 */
#include "telegram/TelegramStickers.h"
#include "TelegramCaseName.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/TelegramSession.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct StickerRequest {
  QString type;
  QJsonObject fields;
};

// A TDLib "file"; complete only with a path, which the test must have created.
QJsonObject stickerTestFile(qint64 id, const QString &path = {}) {
  // The path alone decides the download state: with one, the file counts as completed with all
  // 4096 bytes; without one, it has 0 bytes and still has to be downloaded.
  const bool complete = !path.isEmpty();
  return schemaChecked({{"@type", "file"},
                        {"id", id},
                        {"size", 4096},
                        {"expected_size", 4096},
                        {"local", QJsonObject{{"@type", "localFile"},
                                              {"path", path},
                                              {"can_be_downloaded", true},
                                              {"can_be_deleted", false},
                                              {"is_downloading_active", false},
                                              {"is_downloading_completed", complete},
                                              {"download_offset", 0},
                                              {"downloaded_prefix_size", complete ? 4096 : 0},
                                              {"downloaded_size", complete ? 4096 : 0}}},
                        {"remote", QJsonObject{{"@type", "remoteFile"},
                                               {"id", "remote"},
                                               {"unique_id", "unique"},
                                               {"is_uploading_active", false},
                                               {"is_uploading_completed", true},
                                               {"uploaded_size", 4096}}}});
}

// A TDLib "sticker" as 1.8.65 writes it: the id as text, the file ids as numbers.
QJsonObject stickerTestObject(qint64 id, const QString &formatType = "stickerFormatWebp",
                              const QJsonObject &file = {},
                              const std::optional<QJsonObject> &thumbnailFile = std::nullopt) {
  // Without a file of its own the sticker gets one numbered id + 50000, so sticker 2 has file
  // 50002. Keeping the two ranges apart makes a mix-up of sticker id and file id visible.
  QJsonObject sticker{{"@type", "sticker"},
                      {"id", QString::number(id)},
                      {"set_id", "77"},
                      {"width", 512},
                      {"height", 480},
                      {"emoji", QString::fromUtf8("😺")},
                      {"format", QJsonObject{{"@type", formatType}}},
                      {"full_type", QJsonObject{{"@type", "stickerFullTypeRegular"}}},
                      {"sticker", file.isEmpty() ? stickerTestFile(id + 50000) : file}};
  // The key is left out altogether when there is no thumbnail, rather than set to an empty object.
  if (thumbnailFile) {
    sticker.insert("thumbnail",
                   QJsonObject{{"@type", "thumbnail"},
                               {"format", QJsonObject{{"@type", "thumbnailFormatWebp"}}},
                               {"width", 128},
                               {"height", 128},
                               {"file", *thumbnailFile}});
  }
  // The check covers the object as built here. Tests that need a form outside the schema alter the
  // returned object afterwards.
  return schemaChecked(sticker);
}

// Ids run upwards from the first, so stickerArray(1001, 200) holds 1001 to 1200 and the last id in
// a list tells how many were taken.
QJsonArray stickerArray(qint64 firstID, int count) {
  QJsonArray list;
  for (int i = 0; i < count; ++i)
    list.append(stickerTestObject(firstID + i));
  return list;
}

// TDLib copies "@extra" from a request to its answer; this imitates that, which lets a test answer
// a current or an outdated request by choosing the id.
QJsonObject stickersReply(const QJsonArray &stickers, const QString &requestID) {
  return schemaChecked({{"@type", "stickers"},
                        {"stickers", stickers},
                        {"@extra", QJsonObject{{"sticker_request", requestID}}}});
}

// A set as "stickerSets" and "trendingStickerSets" list it.
QJsonObject stickerSetInfo(qint64 setID, const QJsonArray &covers) {
  // The covers are the stickers that the set listing carries itself, so they can be shown before
  // the set is fetched.
  return schemaChecked({{"@type", "stickerSetInfo"},
                        {"id", QString::number(setID)},
                        {"title", "Set"},
                        {"name", "set"},
                        {"is_installed", true},
                        {"size", 40},
                        {"covers", covers}});
}

StickerChoice listedSticker(qint64 id, qint64 fileID) {
  StickerChoice choice;
  choice.id = id;
  choice.fileID = fileID;
  return choice;
}

// Keeps the list's order, so comparing the result checks places as well as membership.
QList<qint64> stickerIDs(const QList<StickerChoice> &list) {
  QList<qint64> ids;
  for (const StickerChoice &choice : list)
    ids.append(choice.id);
  return ids;
}

// The order of the members matters: the list of requests must exist before the session that writes
// to it, and the session before the reference to its stickers object. Destruction runs the other
// way round, so neither is left pointing at something gone.
class TelegramStickersTest : public testing::Test {
protected:
  QString writeFile(const QString &name) {
    const QString path = folder.filePath(name);
    QFile file(path);
    // A fatal assertion can't be used in a function that returns a value, so a failed open is
    // recorded and the test goes on.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed, and its bytes written out, when it goes out of scope on return, before a
    // test uses the path.
    file.write("preview");
    return path;
  }
  QStringList sentTypes() const {
    QStringList types;
    for (const StickerRequest &request : sent)
      types.append(request.type);
    return types;
  }
  // Reads the state anew at each call and returns a copy, so a test that needs an earlier id must
  // store it before the next load.
  QString currentID() const { return session.state().stickerRequestID; }

  QTemporaryDir folder;
  QList<StickerRequest> sent;
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent.append({type, fields});
  }};
  TelegramStickers &stickers{session.stickers()};
};

TEST_F(TelegramStickersTest, AllSourcesAskInOrderUnderOneFreshRequestID) {
  const QString initialID = currentID();
  stickers.loadStickers("", "all");
  ASSERT_EQ(sentTypes(), QStringList({"getRecentStickers", "getInstalledStickerSets",
                                      "getTrendingStickerSets"}));
  const QString requestID = currentID();
  EXPECT_NE(requestID, initialID);
  // A UUID as text without braces: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(requestID.size(), 36);
  EXPECT_FALSE(QUuid::fromString(requestID).isNull());
  // The recent stickers request carries a purpose besides the id, while the two set requests carry
  // the id alone.
  EXPECT_EQ(sent[0].fields.value("@extra").toObject(),
            (QJsonObject{{"purpose", "recent_stickers"}, {"sticker_request", requestID}}));
  for (const StickerRequest &request : sent.mid(1))
    EXPECT_EQ(request.fields.value("@extra").toObject(),
              (QJsonObject{{"sticker_request", requestID}}));
  EXPECT_EQ(sent[2].fields.value("limit").toInt(), 12);
  // Sending isn't loading: the flag stays false until an answer or an error comes in.
  EXPECT_FALSE(session.recentStickersLoaded());

  // A second load replaces the id even though the first is still unanswered. Its request is
  // appended to the same list, hence the offset of 3.
  stickers.loadStickers("", "installed");
  EXPECT_NE(currentID(), requestID);
  EXPECT_EQ(sentTypes().mid(3), QStringList({"getInstalledStickerSets"}));
}

// What one load sends for a query: a search with the query as keyword or emoji text, or, for
// a blank query, the request of the source.
struct StickerQueryCase {
  const char *name;
  QString query;
  QString type;
  QString emojis;
  QString keyword;
};

void PrintTo(const StickerQueryCase &c, std::ostream *out) {
  *out << c.name;
}

// The fixture is already a GoogleTest test class, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TelegramStickerQuery : public TelegramStickersTest,
                             public testing::WithParamInterface<StickerQueryCase> {};

TEST_P(TelegramStickerQuery, ChoosesSearchKind) {
  const StickerQueryCase &c = GetParam();
  // The source is "recent" for every case, so a query that counts as blank shows itself by sending
  // getRecentStickers.
  stickers.loadStickers(c.query, "recent");
  ASSERT_EQ(sentTypes(), QStringList({c.type}));
  // A request for a source has no search fields to compare.
  if (c.type != "searchStickers")
    return;
  const QJsonObject &fields = sent[0].fields;
  EXPECT_EQ(fields.value("emojis").toString(), c.emojis);
  EXPECT_EQ(fields.value("query").toString(), c.keyword);
  EXPECT_EQ(fields.value("limit").toInt(), 100);
  EXPECT_EQ(fields.value("@extra").toObject(),
            (QJsonObject{{"purpose", "sticker_search"}, {"sticker_request", currentID()}}));
}

// Digits, # and * have Unicode's Emoji property, so a test on that property alone would take "123"
// for an emoji. The heart is a single UTF-16 unit while the cat face needs a surrogate pair, so
// both lengths are covered. One emoji among words turns the whole trimmed text into emoji text: "
// happy 😺 " is sent as "happy 😺" with an empty keyword.
INSTANTIATE_TEST_SUITE_P(
    Queries, TelegramStickerQuery,
    testing::Values(StickerQueryCase{"blanksAreEmpty", " \n\t ", "getRecentStickers", "", ""},
                    StickerQueryCase{"keyword", "cats", "searchStickers", "", "cats"},
                    StickerQueryCase{"keywordTrimmed", "  cats \n", "searchStickers", "", "cats"},
                    StickerQueryCase{"digitsAreKeyword", "123", "searchStickers", "", "123"},
                    StickerQueryCase{"hashAndStarAreKeyword", "#*", "searchStickers", "", "#*"},
                    StickerQueryCase{"accentIsKeyword", QString::fromUtf8("café"), "searchStickers",
                                     "", QString::fromUtf8("café")},
                    StickerQueryCase{"emoji", QString::fromUtf8("😺"), "searchStickers",
                                     QString::fromUtf8("😺"), ""},
                    StickerQueryCase{"emojiInBmp", QString::fromUtf8("❤"), "searchStickers",
                                     QString::fromUtf8("❤"), ""},
                    StickerQueryCase{"emojiInKeyword", QString::fromUtf8(" happy 😺 "),
                                     "searchStickers", QString::fromUtf8("happy 😺"), ""}),
    conversiontest::CaseName());

// The list, the waiting downloads and the requested sets are each given an entry first, so that
// the checks prove the load cleared them even though it had no request to send. No error is set,
// and the list doesn't count as loaded.
TEST_F(TelegramStickersTest, UnknownSourceEmptiesTheListAndSendsNothing) {
  stickers.addRecentSticker(listedSticker(1, 2));
  session.state().pendingRecentStickers[2].append(listedSticker(1, 2));
  session.state().requestedStickerSets.insert(9);
  stickers.loadStickers("", "favourites");
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_TRUE(session.recentStickers().isEmpty());
  EXPECT_TRUE(session.state().pendingRecentStickers.isEmpty());
  EXPECT_TRUE(session.state().requestedStickerSets.isEmpty());
  EXPECT_FALSE(session.recentStickersLoaded());
  EXPECT_EQ(session.stickerError(), std::nullopt);
}

// A session built without a sender can't load. The load must then leave the list and the request
// id as they were, but still set the loaded flag, so that nobody waits for an answer that can't
// come.
TEST(TelegramStickersOffline, LoadWithoutConnectionKeepsTheListAndSaysSo) {
  TelegramSession offline;
  TelegramStickers &offlineStickers = offline.stickers();
  offlineStickers.addRecentSticker(listedSticker(1, 2));
  const QString requestID = offline.state().stickerRequestID;
  offlineStickers.loadStickers("cats", "all");
  EXPECT_EQ(offline.stickerError(), QString("Connect to Telegram to load stickers."));
  EXPECT_TRUE(offline.recentStickersLoaded());
  EXPECT_EQ(stickerIDs(offline.recentStickers()), QList<qint64>({1}));
  EXPECT_EQ(offline.state().stickerRequestID, requestID);
}

// The result of handleStickerRequestReply says whether the reply is finished with: true means it
// was dealt with or dropped here, false means the caller must pass it on to the handler for its
// type.
TEST_F(TelegramStickersTest, RepliesOfASupersededRequestChangeNothing) {
  stickers.loadStickers("", "recent");
  const QString oldID = currentID();
  // The same load again, but with a new id, which makes the first one outdated.
  stickers.loadStickers("", "recent");
  const QJsonObject oldError{{"@type", "error"},
                             {"code", 400},
                             {"message", "STICKERS_TOO_MUCH"},
                             {"@extra", QJsonObject{{"sticker_request", oldID}}}};
  // Both a late list and a late error are swallowed; the error's text must not show up beside the
  // newer load.
  EXPECT_TRUE(stickers.handleStickerRequestReply(stickersReply(stickerArray(1, 3), oldID)));
  EXPECT_TRUE(stickers.handleStickerRequestReply(oldError));
  EXPECT_TRUE(session.recentStickers().isEmpty());
  EXPECT_FALSE(session.recentStickersLoaded());
  EXPECT_EQ(session.stickerError(), std::nullopt);

  // The current request's own answers go on to their type; untagged objects are not ours.
  EXPECT_FALSE(stickers.handleStickerRequestReply(stickersReply(stickerArray(1, 3), currentID())));
  // Here "@extra" is a plain string, not an object with that key, so it must not be taken for a
  // tag.
  EXPECT_FALSE(stickers.handleStickerRequestReply(schemaChecked(
      {{"@type", "stickers"}, {"stickers", QJsonArray{}}, {"@extra", "sticker_request"}})));
}

// An error answering the current request: its sentence, the fallback, or none for an error
// TDLib marks as not for the user.
struct StickerErrorCase {
  const char *name;
  // Holds just code and message; the test adds the type and the request id, which is known only
  // once the load has run.
  QJsonObject error;
  std::optional<QString> shown;
};

void PrintTo(const StickerErrorCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramStickerError : public TelegramStickersTest,
                             public testing::WithParamInterface<StickerErrorCase> {};

// The load is half answered before the error arrives: the first reply passes the tag check and
// lists stickers 1 and 2. An error for the current request is then dealt with on the spot, so the
// check returns true, and the stickers already listed stay.
TEST_P(TelegramStickerError, EndsTheWaitKeepingTheList) {
  stickers.loadStickers("", "all");
  ASSERT_FALSE(stickers.handleStickerRequestReply(stickersReply(stickerArray(1, 2), currentID())));
  stickers.handleStickers(stickersReply(stickerArray(1, 2), currentID()));
  QJsonObject error = GetParam().error;
  error.insert("@type", "error");
  error.insert("@extra", QJsonObject{{"sticker_request", currentID()}});
  EXPECT_TRUE(stickers.handleStickerRequestReply(error));
  EXPECT_EQ(session.stickerError(), GetParam().shown);
  EXPECT_TRUE(session.recentStickersLoaded());
  EXPECT_EQ(stickerIDs(session.recentStickers()), QList<qint64>({1, 2}));
}

// With no message the fixed sentence is shown. Code 406 outranks the message: its text is present,
// yet no error is shown.
INSTANTIATE_TEST_SUITE_P(
    Errors, TelegramStickerError,
    testing::Values(
        StickerErrorCase{"message",
                         {{"code", 400}, {"message", "STICKERSET_INVALID"}},
                         QString("STICKERSET_INVALID")},
        StickerErrorCase{"noMessage", {{"code", 500}}, QString("Unable to load stickers.")},
        StickerErrorCase{"notForTheUser", {{"code", 406}, {"message", "INTERNAL"}}, std::nullopt}),
    conversiontest::CaseName());

// Two limits apply. A reply of 250 is cut to its first 200, so the last id is 200.
TEST_F(TelegramStickersTest, ListIsCappedPerReplyAndInTotal) {
  stickers.loadStickers("", "recent");
  stickers.handleStickers(stickersReply(stickerArray(1, 250), currentID()));
  ASSERT_EQ(session.recentStickers().size(), 200);
  EXPECT_EQ(session.recentStickers().last().id, 200);
  EXPECT_TRUE(session.recentStickersLoaded());

  // These replies bring the list to 400 and then 590, so just 10 of the last 30 fit: ids 3001 to
  // 3010, for a total of 600.
  stickers.handleStickers(stickersReply(stickerArray(1001, 200), currentID()));
  stickers.handleStickers(stickersReply(stickerArray(2001, 190), currentID()));
  stickers.handleStickers(stickersReply(stickerArray(3001, 30), currentID()));
  ASSERT_EQ(session.recentStickers().size(), 600);
  EXPECT_EQ(session.recentStickers().last().id, 3010);
  // With the list full, even one further sticker is dropped.
  stickers.handleStickers(stickersReply(stickerArray(4001, 1), currentID()));
  EXPECT_EQ(session.recentStickers().size(), 600);
}

TEST_F(TelegramStickersTest, SetRepliesListCoversAndFetchEachSetOnce) {
  stickers.loadStickers("", "installed");
  // Drops the load's own request, so that what follows counts just the requests set off by the
  // replies.
  sent.clear();
  QJsonArray sets;
  // Sets 9000 to 9029 have one cover each, with ids 100 to 129, which is more than either limit
  // allows. Set 9999 has no cover and comes last.
  for (int i = 0; i < 30; ++i)
    sets.append(stickerSetInfo(9000 + i, QJsonArray{stickerTestObject(100 + i)}));
  sets.append(stickerSetInfo(9999, QJsonArray{}));
  stickers.handleStickerSets(
      schemaChecked({{"@type", "stickerSets"},
                     {"total_count", 31},
                     {"sets", sets},
                     {"@extra", QJsonObject{{"sticker_request", currentID()}}}}));
  EXPECT_TRUE(session.recentStickersLoaded());
  QList<qint64> covers;
  // Covers come from the first 20 sets, so the list ends at sticker 119.
  for (int i = 0; i < 20; ++i)
    covers.append(100 + i);
  EXPECT_EQ(stickerIDs(session.recentStickers()), covers);
  QList<qint64> fetched;
  for (const StickerRequest &request : sent) {
    // The covers' files aren't on disk, so preview downloads are sent as well and have to be
    // passed over here.
    if (request.type == "getStickerSet") {
      fetched.append(request.fields.value("set_id").toInteger());
      EXPECT_EQ(request.fields.value("@extra").toObject(),
                (QJsonObject{{"sticker_request", currentID()}}));
    }
  }
  // Just the first 12 sets, 9000 to 9011, are fetched whole, though 20 show a cover.
  QList<qint64> firstTwelve;
  for (int i = 0; i < 12; ++i)
    firstTwelve.append(9000 + i);
  EXPECT_EQ(fetched, firstTwelve);

  // The trending sets of the same load overlap the installed ones: those are not asked again.
  sent.clear();
  // Set 9003 is among the twelve already fetched, so 9500 alone is new. Neither has covers, so no
  // preview downloads get into the list of sent types.
  QJsonArray trending{stickerSetInfo(9003, {}), stickerSetInfo(9500, {})};
  stickers.handleStickerSets(schemaChecked({{"@type", "trendingStickerSets"},
                                            {"total_count", 2},
                                            {"sets", trending},
                                            {"is_premium", false}}));
  ASSERT_EQ(sentTypes(), QStringList({"getStickerSet"}));
  EXPECT_EQ(sent[0].fields.value("set_id").toInteger(), 9500);
}

// Sticker 2 comes first as a cover without a file on disk, then again in the whole set with one.
// The second listing must fill in the path of the entry at its old place instead of adding
// another, and sticker 3 goes to the end.
TEST_F(TelegramStickersTest, StickerListedTwiceKeepsItsFirstPlace) {
  stickers.loadStickers("", "installed");
  stickers.handleStickerSets(schemaChecked(
      {{"@type", "stickerSets"},
       {"total_count", 1},
       {"sets", QJsonArray{stickerSetInfo(
                    9000, QJsonArray{stickerTestObject(1), stickerTestObject(2)})}}}));
  const QString path = writeFile("2.webp");
  stickers.handleStickers(schemaChecked(
      {{"@type", "stickerSet"},
       {"id", "9000"},
       {"stickers",
        QJsonArray{stickerTestObject(2, "stickerFormatWebp", stickerTestFile(50002, path)),
                   stickerTestObject(3)}}}));
  EXPECT_EQ(stickerIDs(session.recentStickers()), QList<qint64>({1, 2, 3}));
  EXPECT_EQ(session.recentStickers()[1].path, path);
}

// How one sticker is listed, and which preview it waits for.
struct StickerPreviewCase {
  const char *name;
  QString formatType;
  bool thumbnail;
  // Applies to the file that serves as preview: the thumbnail for animated and video stickers, the
  // sticker file for the others.
  bool previewOnDisk;
  StickerFormat format;
  // The file downloaded for the preview, when it is not on disk: the sticker file or the
  // thumbnail's.
  enum class Download { none, stickerFile, thumbnailFile } download;
};

void PrintTo(const StickerPreviewCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramStickerPreview : public TelegramStickersTest,
                               public testing::WithParamInterface<StickerPreviewCase> {};

TEST_P(TelegramStickerPreview, ListsAtOnceAndFillsThePathLater) {
  const StickerPreviewCase &c = GetParam();
  // Two different ids, so the download request shows which file was chosen.
  constexpr qint64 stickerFileID = 501;
  constexpr qint64 thumbnailFileID = 502;
  // For these two formats the preview is taken from the thumbnail, not from the sticker file.
  const bool fromThumbnail =
      c.formatType == "stickerFormatTgs" || c.formatType == "stickerFormatWebm";
  const QString previewPath = c.previewOnDisk ? writeFile("preview") : QString();
  // Only the file that serves as preview gets the path. In the "webpOnDisk" case the thumbnail is
  // therefore still to be downloaded, and the test shows that nobody asks for it.
  QJsonObject sticker = stickerTestObject(
      7, "stickerFormatWebp",
      stickerTestFile(stickerFileID, fromThumbnail ? QString() : previewPath),
      c.thumbnail
          ? std::optional(stickerTestFile(thumbnailFileID, fromThumbnail ? previewPath : QString()))
          : std::nullopt);
  // Set after the schema check: the format may be one TDLib does not have.
  if (c.formatType.isEmpty())
    sticker.remove("format");
  else
    sticker.insert("format", QJsonObject{{"@type", c.formatType}});

  stickers.loadStickers("", "recent");
  sent.clear();
  stickers.prepareStickerChoices({sticker}, false);

  // The entry is listed straight away, with an empty path if the preview has yet to arrive. Its
  // file id is the sticker's own, even when the preview is the thumbnail.
  const StickerChoice listed{.id = 7,
                             .fileID = stickerFileID,
                             .path = previewPath,
                             .emoji = QString::fromUtf8("😺"),
                             .width = 512,
                             .height = 480,
                             .format = c.format};
  EXPECT_EQ(session.recentStickers(), QList<StickerChoice>({listed}));
  // Not used when nothing is to be downloaded, as the test returns before reading it.
  const qint64 downloaded =
      c.download == StickerPreviewCase::Download::stickerFile ? stickerFileID : thumbnailFileID;
  if (c.download == StickerPreviewCase::Download::none) {
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(session.state().pendingRecentStickers.isEmpty());
    return;
  }
  ASSERT_EQ(sentTypes(), QStringList({"downloadFile"}));
  EXPECT_EQ(sent[0].fields.value("file_id").toInteger(), downloaded);
  // The waiting entry is stored under the id of the file being downloaded, which for a video
  // sticker is the thumbnail's 502 and not the 501 in the entry itself.
  ASSERT_EQ(session.state().pendingRecentStickers.value(downloaded),
            QList<StickerChoice>({listed}));

  // The download's arrival, as the file downloads hand it over.
  StickerChoice arrived = session.state().pendingRecentStickers.take(downloaded).first();
  arrived.path = writeFile("arrived");
  // Adding an entry whose sticker is already listed updates it, so the list still has one entry,
  // now with a path.
  stickers.addRecentSticker(arrived);
  EXPECT_EQ(session.recentStickers(), QList<StickerChoice>({arrived}));
}

// An animated sticker without a thumbnail is listed without a path and nothing is downloaded,
// since its own file isn't used as a preview. An unknown or absent format is handled as webp, so
// there the sticker file is fetched.
INSTANTIATE_TEST_SUITE_P(
    Previews, TelegramStickerPreview,
    testing::Values(
        StickerPreviewCase{"webpOnDisk", "stickerFormatWebp", true, true, StickerFormat::webp,
                           StickerPreviewCase::Download::none},
        StickerPreviewCase{"webpFetched", "stickerFormatWebp", true, false, StickerFormat::webp,
                           StickerPreviewCase::Download::stickerFile},
        StickerPreviewCase{"animatedThumbnailOnDisk", "stickerFormatTgs", true, true,
                           StickerFormat::animated, StickerPreviewCase::Download::none},
        StickerPreviewCase{"videoThumbnailFetched", "stickerFormatWebm", true, false,
                           StickerFormat::video, StickerPreviewCase::Download::thumbnailFile},
        StickerPreviewCase{"animatedWithoutThumbnail", "stickerFormatTgs", false, false,
                           StickerFormat::animated, StickerPreviewCase::Download::none},
        StickerPreviewCase{"unknownFormatIsWebp", "stickerFormatLottie", false, false,
                           StickerFormat::webp, StickerPreviewCase::Download::stickerFile},
        StickerPreviewCase{"noFormatIsWebp", "", false, false, StickerFormat::webp,
                           StickerPreviewCase::Download::stickerFile}),
    conversiontest::CaseName());

// A sticker needs both its own id and a file id. The first four each spoil one of these and are
// skipped without stopping the rest; a boolean doesn't pass as an id, while a plain number does,
// although TDLib writes text, so 5 and 6 remain.
TEST_F(TelegramStickersTest, StickersWithoutTheirIdsAreSkipped) {
  QJsonObject noID = stickerTestObject(1);
  noID.remove("id");
  QJsonObject idOfWrongKind = stickerTestObject(2);
  idOfWrongKind.insert("id", true);
  QJsonObject noFile = stickerTestObject(3);
  noFile.remove("sticker");
  QJsonObject fileWithoutID = stickerTestObject(4);
  // The nested object is a copy, so it has to be inserted again after its id is removed.
  QJsonObject file = fileWithoutID.value("sticker").toObject();
  file.remove("id");
  fileWithoutID.insert("sticker", file);
  QJsonObject numericID = stickerTestObject(5);
  numericID.insert("id", 5);

  stickers.loadStickers("", "recent");
  stickers.prepareStickerChoices(
      {noID, idOfWrongKind, noFile, fileWithoutID, numericID, stickerTestObject(6)}, false);
  EXPECT_EQ(stickerIDs(session.recentStickers()), QList<qint64>({5, 6}));
}

} // namespace
