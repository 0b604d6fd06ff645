/*
 * Runs hand-built TDLib message objects through the fixture's convert() and checks what the
 * message shows, which file ids land in downloads and what state keeps. Message 5 of chat 100 is
 * stored under the key "100:5", and messageMediaOwners leads from a file id back to its message.
 * State and downloads last for a whole test, so a second convert() of the same message sees what
 * the first one left behind.
 */
#include "TelegramCaseName.h"
#include "TelegramConversionFixture.h"

namespace {

using namespace conversiontest;

constexpr qint64 small = 200'000;
constexpr qint64 limit = TelegramMessageMedia::automaticDownloadLimit;

// Sizes are square, so their area follows from side alone: 90 gives 8,100 and 320 gives 102,400.
QJsonObject photoSize(const char *type, qint64 side, const QJsonObject &photo) {
  return QJsonObject{{u"@type"_qs, u"photoSize"_qs}, {u"type"_qs, QString::fromLatin1(type)},
                     {u"photo"_qs, photo},           {u"width"_qs, side},
                     {u"height"_qs, side},           {u"progressive_sizes"_qs, QJsonArray()}};
}

QJsonObject photoContent(const QJsonArray &sizes) {
  return QJsonObject{
      {u"@type"_qs, u"messagePhoto"_qs},
      {u"photo"_qs,
       QJsonObject{{u"@type"_qs, u"photo"_qs}, {u"has_stickers"_qs, false}, {u"sizes"_qs, sizes}}},
      {u"caption"_qs, QJsonObject{{u"@type"_qs, u"formattedText"_qs}, {u"text"_qs, u""_qs}}}};
}

// A null name or mime leaves the member out altogether, which is a different input from an empty
// string.
QJsonObject documentContent(const QJsonObject &fileObject, const char *name, const char *mime) {
  QJsonObject document{{u"@type"_qs, u"document"_qs}, {u"document"_qs, fileObject}};
  if (name)
    document.insert(u"file_name"_qs, QString::fromUtf8(name));
  if (mime)
    document.insert(u"mime_type"_qs, QString::fromLatin1(mime));
  return QJsonObject{{u"@type"_qs, u"messageDocument"_qs}, {u"document"_qs, document}};
}

// Content type, the member holding the medium and its class, its file member, the kind shown.
struct MediaCase {
  const char *name;
  const char *type;
  const char *holder;
  const char *holderType;
  // May differ from holder and holderType: a voice note sits in voice_note, has the type voiceNote
  // and keeps its file in voice.
  const char *fileMember;
  MessageMediaKind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MediaCase; without it a failure would print the struct's raw bytes.
void PrintTo(const MediaCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramMediaKinds : public TelegramConversion,
                           public testing::WithParamInterface<MediaCase> {};

// Converts one message twice, first with its file still remote, then with the same file complete
// on disk. The first pass gives one request and one owner; the second stores the path under
// "100:5" and requests nothing more.
TEST_P(TelegramMediaKinds, SmallFilesAreFetchedAndShownOnceOnDisk) {
  const MediaCase &c = GetParam();
  const auto content = [&](const QJsonObject &fileObject) {
    return QJsonObject{{u"@type"_qs, QString::fromLatin1(c.type)},
                       {QString::fromLatin1(c.holder),
                        QJsonObject{{u"@type"_qs, QString::fromLatin1(c.holderType)},
                                    {QString::fromLatin1(c.fileMember), fileObject}}}};
  };
  Message converted = convert(message(5, content(file(31, small))));
  EXPECT_EQ(converted.mediaKind, c.kind);
  EXPECT_EQ(converted.mediaPath, std::nullopt);
  EXPECT_EQ(downloads, QList<qint64>{31});
  EXPECT_EQ(state.messageMediaOwners.owners(31), (QList<TelegramMediaOwner>{{u"100"_qs, u"5"_qs}}));

  const QString path = existingFile(u"medium"_qs);
  converted = convert(message(5, content(file(31, small, path, true))));
  EXPECT_EQ(converted.mediaPath, path);
  EXPECT_EQ(state.messageMediaPaths.value(u"100:5"_qs), path);
  EXPECT_EQ(downloads.size(), 1);

  // Without its file the kind still shows.
  EXPECT_EQ(convert(message(6, QJsonObject{{u"@type"_qs, QString::fromLatin1(c.type)}})).mediaKind,
            c.kind);
}

INSTANTIATE_TEST_SUITE_P(Contents, TelegramMediaKinds,
                         testing::Values(MediaCase{"sticker", "messageSticker", "sticker",
                                                   "sticker", "sticker", MessageMediaKind::sticker},
                                         MediaCase{"video", "messageVideo", "video", "video",
                                                   "video", MessageMediaKind::video},
                                         MediaCase{"animation", "messageAnimation", "animation",
                                                   "animation", "animation",
                                                   MessageMediaKind::animation},
                                         MediaCase{"voiceNote", "messageVoiceNote", "voice_note",
                                                   "voiceNote", "voice", MessageMediaKind::voice},
                                         MediaCase{"audio", "messageAudio", "audio", "audio",
                                                   "audio", MessageMediaKind::audio}),
                         conversiontest::CaseName());

// The largest area wins among the sizes that are on disk or can be downloaded. Each step uses a
// new message id, so a path kept for an earlier message cannot influence the next.
TEST_F(TelegramConversion, PhotoShowsTheLargestSizeThatCanBeHad) {
  const QJsonObject large = file(3, small, {}, false, /*canBeDownloaded=*/false);
  // The 1280 size is neither on disk nor downloadable, so it drops out; of the other two, 320
  // beats 90 and file 2 is requested.
  const QJsonArray sizes{photoSize("s", 90, file(1, 1000)), photoSize("y", 1280, large),
                         photoSize("m", 320, file(2, 20'000))};
  Message converted = convert(message(5, photoContent(sizes)));
  EXPECT_EQ(converted.mediaKind, MessageMediaKind::photo);
  EXPECT_EQ(converted.text, u"📷 Photo"_qs);
  EXPECT_EQ(downloads, QList<qint64>{2});

  // None can be had: a photo without a picture.
  downloads.clear();
  const QJsonArray none{photoSize("s", 90, file(1, 1000, {}, false, false)),
                        photoSize("m", 320, file(2, 2000, {}, false, false))};
  converted = convert(message(6, photoContent(none)));
  EXPECT_EQ(converted.mediaKind, MessageMediaKind::photo);
  EXPECT_EQ(converted.mediaPath, std::nullopt);
  EXPECT_TRUE(downloads.isEmpty());

  // A size that cannot be downloaded but is already on disk is shown.
  const QString path = existingFile(u"big.jpg"_qs);
  const QJsonArray done{photoSize("m", 320, file(2, 2000)),
                        photoSize("y", 1280, file(3, small, path, true, false))};
  EXPECT_EQ(convert(message(7, photoContent(done))).mediaPath, path);
}

// Sizes a and b tie at 102,400 and the earlier one must win; letting a later equal size replace it
// would request file 12. The 4000 by 4000 entry has the largest area but no photo member, so it is
// passed over.
TEST_F(TelegramConversion, PhotoSizesOfEqualAreaKeepTdlibsOrder) {
  const QJsonArray sizes{
      photoSize("a", 320, file(11, 1000)), photoSize("b", 320, file(12, 1000)),
      QJsonObject{{u"@type"_qs, u"photoSize"_qs}, {u"width"_qs, 4000}, {u"height"_qs, 4000}}};
  convert(message(5, photoContent(sizes)));
  EXPECT_EQ(downloads, QList<qint64>{11}) << "a size without a file is never chosen";
}

// Two conversions give two requests for file 2: converting does not remember having asked, so code
// that converts a message again also asks again until a path is known.
TEST_F(TelegramConversion, FilesAreFetchedAgainAtEveryConversionUntilTheyArrive) {
  const QJsonObject content = photoContent({photoSize("m", 320, file(2, 2000))});
  convert(message(5, content));
  convert(message(5, content));
  EXPECT_EQ(downloads, (QList<qint64>{2, 2}));

  // A stored path is used as it is, without looking at the file again.
  state.messageMediaPaths.insert(u"100:5"_qs, u"/stored/path.jpg"_qs);
  // The test creates nothing at this path, and the content still describes file 2 as remote, yet
  // the stored path is returned and the requests stay at two.
  EXPECT_EQ(convert(message(5, content)).mediaPath, u"/stored/path.jpg"_qs);
  EXPECT_EQ(downloads.size(), 2);
}

// Size decides whether a medium is requested, with expected_size standing in when size is 0. The
// kind is shown and the owner recorded either way, so a file fetched later can still find its
// message.
TEST_F(TelegramConversion, LargeMediaAreNotFetchedUnasked) {
  const auto video = [](const QJsonObject &fileObject) {
    return QJsonObject{
        {u"@type"_qs, u"messageVideo"_qs},
        {u"video"_qs, QJsonObject{{u"@type"_qs, u"video"_qs}, {u"video"_qs, fileObject}}}};
  };
  // The limit is inclusive: exactly limit is requested, one byte more is not.
  QJsonObject atLimit = file(40, limit);
  QJsonObject overLimit = file(41, limit + 1);
  QJsonObject expectedOnly = file(42, 0);
  expectedOnly.insert(u"expected_size"_qs, limit + 1);
  QJsonObject expectedSmall = file(43, 0);
  expectedSmall.insert(u"expected_size"_qs, small);
  // Size 0 with no expected_size inserted counts as unknown, and an unknown size is not requested.
  QJsonObject unknownSize = file(44, 0);
  for (const QJsonObject &fileObject :
       {atLimit, overLimit, expectedOnly, expectedSmall, unknownSize}) {
    const qint64 id = fileObject[u"id"_qs].toInteger();
    const Message converted = convert(message(id, video(fileObject)));
    EXPECT_EQ(converted.mediaKind, MessageMediaKind::video);
    EXPECT_EQ(converted.mediaPath, std::nullopt);
    EXPECT_TRUE(!state.messageMediaOwners.owners(id).isEmpty()) << "file " << id;
  }
  EXPECT_EQ(downloads, (QList<qint64>{40, 43}));
}

// A document fills documentName and documentPath and leaves mediaKind empty. Its file id is also
// kept in documentFileIDs, under the message's key.
TEST_F(TelegramConversion, DocumentsAreNamedAndFetchedWhenSmall) {
  const Message report =
      convert(message(5, documentContent(file(50, small), "report.pdf", "application/pdf")));
  EXPECT_EQ(report.documentName, u"report.pdf"_qs);
  EXPECT_EQ(report.documentPath, std::nullopt);
  EXPECT_EQ(report.mediaKind, std::nullopt);
  EXPECT_EQ(report.text, u"📎 Document"_qs);
  EXPECT_EQ(downloads, QList<qint64>{50});
  EXPECT_EQ(state.documentFileIDs.value(u"100:5"_qs), 50);
  EXPECT_EQ(state.messageMediaOwners.owners(50), (QList<TelegramMediaOwner>{{u"100"_qs, u"5"_qs}}));

  const QString path = existingFile(u"report.pdf"_qs);
  EXPECT_EQ(convert(message(5, documentContent(file(50, small, path, true), "report.pdf",
                                               "application/pdf")))
                .documentPath,
            path);

  EXPECT_EQ(convert(message(6, documentContent(file(51, small), nullptr, nullptr))).documentName,
            u"Document"_qs);
}

TEST_F(TelegramConversion, LargeDocumentsWaitForTheUsersSave) {
  const Message converted =
      convert(message(5, documentContent(file(60, limit + 1), "film.mkv", "video/x-matroska")));
  EXPECT_EQ(converted.documentName, u"film.mkv"_qs);
  EXPECT_EQ(converted.documentPath, std::nullopt);
  EXPECT_TRUE(downloads.isEmpty());
  // What the save needs to fetch it, and to bring the file to this message.
  EXPECT_EQ(state.documentFileIDs.value(u"100:5"_qs), 60);
  EXPECT_EQ(state.messageMediaOwners.owners(60), (QList<TelegramMediaOwner>{{u"100"_qs, u"5"_qs}}));
}

// Message 5 starts with file 50 remembered. Converting it with a document that carries no id must
// erase that entry, or a later save would fetch file 50 in place of the document now shown.
TEST_F(TelegramConversion, DocumentWithoutAFileIdForgetsAnEarlierOne) {
  state.documentFileIDs.insert(u"100:5"_qs, 50);
  QJsonObject noID = file(0, small);
  noID.remove(u"id"_qs);
  const Message converted = convert(message(5, documentContent(noID, "a.pdf", nullptr)));
  EXPECT_EQ(converted.documentName, u"a.pdf"_qs);
  EXPECT_FALSE(state.documentFileIDs.contains(u"100:5"_qs));
  EXPECT_TRUE(downloads.isEmpty());
}

struct ImageDocumentCase {
  const char *name;
  const char *fileName;
  const char *mimeType;
  bool isImage;
};

void PrintTo(const ImageDocumentCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramImageDocuments : public TelegramConversion,
                               public testing::WithParamInterface<ImageDocumentCase> {};

// Either the file name's suffix or the MIME type can make a document a photo. Both outcomes
// request file 70, since small images and other small documents are fetched alike.
TEST_P(TelegramImageDocuments, AreShownAsPhotosWithoutADocumentName) {
  const ImageDocumentCase &c = GetParam();
  const Message converted =
      convert(message(5, documentContent(file(70, small), c.fileName, c.mimeType)));
  if (c.isImage) {
    EXPECT_EQ(converted.mediaKind, MessageMediaKind::photo);
    EXPECT_EQ(converted.documentName, std::nullopt);
  } else {
    EXPECT_EQ(converted.mediaKind, std::nullopt);
    EXPECT_TRUE(converted.documentName.has_value());
  }
  EXPECT_EQ(downloads, QList<qint64>{70});
}

// IMG_0001.HEIC counts by its suffix despite capital letters and a generic MIME type; scan has no
// suffix and counts by Image/PNG, again whatever the case. In photo.jpg.zip only the last suffix
// matters, so it stays a document.
INSTANTIATE_TEST_SUITE_P(
    Documents, TelegramImageDocuments,
    testing::Values(ImageDocumentCase{"upperCaseHeic", "IMG_0001.HEIC", "application/octet-stream",
                                      true},
                    ImageDocumentCase{"imageMimeType", "scan", "Image/PNG", true},
                    ImageDocumentCase{"tiff", "map.tiff", nullptr, true},
                    ImageDocumentCase{"pdf", "report.pdf", "application/pdf", false},
                    ImageDocumentCase{"suffixInTheMiddle", "photo.jpg.zip", nullptr, false},
                    ImageDocumentCase{"nothingKnown", nullptr, nullptr, false}),
    conversiontest::CaseName());

// Name and type mark this as an image, so no document name is given; without a file there is no
// photo to show either, and both fields stay empty.
TEST_F(TelegramConversion, ImageDocumentWithoutItsFileShowsNothing) {
  const QJsonObject content = json(R"({"@type":"messageDocument","document":{
      "@type":"document","file_name":"a.png","mime_type":"image/png"}})");
  const Message converted = convert(message(5, content));
  EXPECT_EQ(converted.mediaKind, std::nullopt);
  EXPECT_EQ(converted.documentName, std::nullopt);
}

} // namespace
