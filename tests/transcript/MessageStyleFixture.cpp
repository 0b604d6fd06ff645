/*
 * Builds inputs for tests: style bundles on disk, property lists as raw bytes, paths that are
 * awkward to read, and a record of Qt warnings. The binary list helpers feed each other:
 * nestedBinaryArrays makes child lists, binaryArrays turns each into an object, and binaryObjects
 * lays the objects out with offsets and a trailer. writeStyle starts from writeBundle, adds its
 * own files and reads the result back, and the style it returns can go to installedStyleWriter.
 * WarningLog works through one file-level pointer, so its construction and destruction order
 * matters.
 */
#include "MessageStyleFixture.h"
#include "EmoticonPackFixture.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/InstalledStylePage.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace messagestylefixture {

QByteArray infoPlist(const QByteArray &dictBody) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + dictBody +
         "</dict>\n</plist>\n";
}

// A helper that returns a value can't use ASSERT, so a failed step is recorded and the function
// carries on, returning whatever it read. The temporary folder disappears on return, which is why
// the result is read into memory first.
QByteArray binaryPlist(const QByteArray &xml) {
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in.plist"));
  const QString out = dir.filePath(QStringLiteral("out.plist"));
  emoticonfixture::writeFile(in, xml);
  QProcess tool;
  tool.start(QStringLiteral("plistutil"), {QStringLiteral("-i"), in, QStringLiteral("-o"), out,
                                           QStringLiteral("-f"), QStringLiteral("bin")});
  EXPECT_TRUE(tool.waitForFinished()) << "plistutil (libplist-utils) is needed";
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  QFile converted(out);
  EXPECT_TRUE(converted.open(QIODevice::ReadOnly));
  const QByteArray bytes = converted.readAll();
  EXPECT_TRUE(bytes.startsWith("bplist00"));
  return bytes;
}

QString writeBundle(const QString &path, const Bundle &bundle) {
  const QString resources = emoticonfixture::makeFolder(path + "/Contents/Resources");
  const QByteArray xml = infoPlist(bundle.dictBody);
  emoticonfixture::writeFile(path + "/Contents/Info.plist",
                             bundle.format == PlistFormat::binary ? binaryPlist(xml) : xml);
  for (const QString &name : bundle.templates) {
    // A template name may hold a subfolder, such as Incoming/Content.html, so the folder is made
    // for each name and not just once.
    emoticonfixture::makeFolder(QFileInfo(resources + "/" + name).path());
    emoticonfixture::writeFile(resources + "/" + name, "<div>%message%</div>");
  }
  for (const QString &name : bundle.variantFiles) {
    emoticonfixture::makeFolder(resources + "/Variants");
    emoticonfixture::writeFile(resources + "/Variants/" + name, "body {}");
  }
  return path;
}

// Both values are escaped because infoPlist inserts the body verbatim; a name with an ampersand or
// an angle bracket would otherwise break the XML.
QByteArray identified(const QString &id, const QString &name) {
  return "<key>MessageViewVersion</key><integer>4</integer><key>CFBundleIdentifier</key><string>" +
         id.toHtmlEscaped().toUtf8() + "</string><key>CFBundleName</key><string>" +
         name.toHtmlEscaped().toUtf8() + "</string>";
}

// Depth 2, closed, gives two opening tags, two closing tags and the end of the plist. Left open,
// the text stops right after the last opening tag, without the plist's own end either.
QByteArray nestedXmlArrays(int depth, bool closed) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
         QByteArray("<array>").repeated(depth) +
         (closed ? QByteArray("</array>").repeated(depth) + "</plist>\n" : QByteArray());
}

// Starts with the highest byte's shift and steps down: 0x0102 in 4 bytes uses shifts 24, 16, 8 and
// 0 and gives 00 00 01 02. A size above 8 would shift by 64 or more, which is undefined, and bits
// above the size are dropped.
QByteArray bigEndian(quint64 value, int size) {
  QByteArray bytes;
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
    bytes.append(char((value >> shift) & 0xFF));
  return bytes;
}

QByteArray binaryArrayObject(const QList<quint32> &references) {
  // The marker's low four bits hold counts up to 14; 15 there means that the count follows. Three
  // references give A3 and 12 bytes of references, while 20 give AF 12 00 00 00 14 and 80 bytes.
  constexpr qsizetype inlineCounts = 15;
  QByteArray object;
  if (references.size() < inlineCounts)
    object.append(char(0xA0 | references.size()));
  else // a four-byte integer object holds the count
    object.append(char(0xAF)).append(char(0x12)).append(bigEndian(references.size(), 4));
  for (const quint32 reference : references)
    object.append(bigEndian(reference, 4));
  return object;
}

QByteArray binaryObjects(const QList<QByteArray> &objects) {
  constexpr int referenceSize = 4;
  constexpr int offsetSize = 4;
  QByteArray bytes = "bplist00";
  QByteArray offsets;
  for (const QByteArray &object : objects) {
    // The offset is taken before the object is appended, so it points at the marker. Two empty
    // arrays, one byte each, start at 8 and 9 after the eight-byte header, and the offset table
    // then starts at 10.
    offsets.append(bigEndian(quint64(bytes.size()), offsetSize));
    bytes.append(object);
  }
  const quint64 table = quint64(bytes.size());
  bytes.append(offsets);
  // The trailer is 32 bytes: six zeros, the two sizes, then the object count, the top object's
  // index and the table's position in eight bytes each. The sizes written here must match the
  // widths used for the offsets and in binaryArrayObject.
  bytes.append(QByteArray(6, '\0')).append(char(offsetSize)).append(char(referenceSize));
  return bytes + bigEndian(quint64(objects.size()), 8) + bigEndian(0, 8) + bigEndian(table, 8);
}

QByteArray binaryArrays(const QList<QList<quint32>> &children) {
  QList<QByteArray> objects;
  for (const QList<quint32> &references : children)
    objects.append(binaryArrayObject(references));
  return binaryObjects(objects);
}

// Each array refers to the next and the last is empty, so depth 3 gives the children {1}, {2} and
// {}. The list is flat, so building a great depth needs no recursion here.
QByteArray nestedBinaryArrays(int depth) {
  QList<QList<quint32>> children;
  for (int level = 0; level < depth; ++level)
    children.append(level + 1 < depth ? QList<quint32>{quint32(level + 1)} : QList<quint32>{});
  return binaryArrays(children);
}

const QList<std::pair<Hostile, const char *>> &hostileKinds() {
  static const QList<std::pair<Hostile, const char *>> kinds = {
      {Hostile::linkToPasswords, "link_to_etc_passwd"},
      {Hostile::pipe, "fifo"},
      {Hostile::linkToZeros, "link_to_dev_zero"},
      {Hostile::linkToRandom, "link_to_dev_urandom"},
      {Hostile::huge, "sparse_200_mb"},
  };
  return kinds;
}

// A failed assertion leaves only this function; the calling test goes on unless it checks for a
// fatal failure itself.
void placeHostile(const QString &path, Hostile kind) {
  // Linking and mkfifo both fail on a path that exists, and opening a leftover link for writing
  // would reach its target. Removing takes away the link itself. The result is ignored because
  // there may be nothing to remove.
  QFile::remove(path);
  emoticonfixture::makeFolder(QFileInfo(path).path());
  switch (kind) {
  case Hostile::linkToPasswords:
    ASSERT_TRUE(QFile::link("/etc/passwd", path));
    return;
  case Hostile::pipe:
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return;
  case Hostile::linkToZeros:
    ASSERT_TRUE(QFile::link("/dev/zero", path));
    return;
  case Hostile::linkToRandom:
    ASSERT_TRUE(QFile::link("/dev/urandom", path));
    return;
  case Hostile::huge: {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Growing the file by resizing writes no data, so where the file system supports holes it
    // takes hardly any disk space.
    ASSERT_TRUE(file.resize(200LL * 1024 * 1024));
    return;
  }
  }
}

namespace {
// Qt's message handler is a plain function without a context argument, so record finds the living
// log through this pointer.
WarningLog *currentWarningLog = nullptr;
} // namespace

// The handler is installed before the pointer is set; a message arriving in between is dropped by
// the null check in record.
WarningLog::WarningLog() : previous_(qInstallMessageHandler(record)) {
  currentWarningLog = this;
}

WarningLog::~WarningLog() {
  qInstallMessageHandler(previous_);
  currentWarningLog = nullptr;
}

// The texts must meet in a single message: one text in one warning and the other in the next
// doesn't count. With an empty list, the answer is true as soon as there is a warning.
bool WarningLog::has(const QStringList &texts) const {
  return std::any_of(messages_.cbegin(), messages_.cend(), [&texts](const QString &message) {
    return std::all_of(texts.cbegin(), texts.cend(),
                       [&message](const QString &text) { return message.contains(text); });
  });
}

// Messages of other types are dropped, and nothing is passed on to the previous handler, so the
// log swallows output while it lives.
void WarningLog::record(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtWarningMsg && currentWarningLog)
    currentWarningLog->messages_.append(message);
}

QString selection(const AdiumMessageStyle &style) {
  return QStringLiteral("adium:") + style.id;
}

std::optional<AdiumMessageStyle> writeStyle(const QString &bundle, const QString &name,
                                            const QByteArray &templateText,
                                            const QList<std::pair<QString, QByteArray>> &files) {
  // The remaining bundle fields keep their defaults, so a Content.html exists even when files
  // doesn't name one.
  writeBundle(bundle, {identified(QStringLiteral("org.example.") + name.toLower(), name)});
  QList<std::pair<QString, QByteArray>> all = files;
  all.prepend({QStringLiteral("Template.html"), templateText});
  for (const auto &[file, text] : all) {
    const QString path = bundle + "/Contents/Resources/" + file;
    emoticonfixture::makeFolder(QFileInfo(path).path());
    emoticonfixture::writeFile(path, text);
    // Written a while ago, as an installed style's files are (the template cache keeps only
    // files that have settled).
    QFile written(path);
    if (!written.open(QIODevice::ReadWrite) ||
        !written.setFileTime(QDateTime::currentDateTime().addDays(-1),
                             QFileDevice::FileModificationTime))
      return std::nullopt;
  }
  return AdiumMessageStyleBundle::read(bundle);
}

std::optional<AdiumMessageStyle> copyPublishedStyle(const QString &name, const QString &bundle) {
  const QString source = QStringLiteral(QUORVEX_SOURCE_DIR "/tests/transcript/fixtures/styles/") +
                         name + QStringLiteral(".AdiumMessageStyle");
  QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    // The iterator's paths begin with source, so cutting that length keeps the slash and the
    // relative part, such as /Contents/Info.plist. QFile::copy refuses to overwrite, so a bundle
    // that already holds one of the files gives no style.
    const QString target = bundle + file.mid(source.size());
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
      return std::nullopt;
  }
  return AdiumMessageStyleBundle::read(bundle);
}

TranscriptPageWriter installedStyleWriter(const AdiumMessageStyle &style) {
  return InstalledStylePage::writer(
      [style](const QString &wanted) -> std::optional<AdiumMessageStyle> {
        if (wanted == selection(style))
          return style;
        return std::nullopt;
      },
      BuiltInTranscriptPageWriter::writer());
}

} // namespace messagestylefixture
