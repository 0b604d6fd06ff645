/*
 * Maps preference keys to file names and keeps an entry for each stored key: a revision number, a
 * size and, where they are in memory, the bytes. The folder is listed on first need; from then on
 * the entries say what is stored, and files are opened just for their bytes. A change goes into
 * the entry at once and to the writer as a job carrying the entry's revision. The writer records
 * which revision each file holds, and a file is read for a value only while that record matches.
 * The entries belong to one thread; read() stays off them so that other threads can call it.
 */
#include "platform/PreferenceDataFiles.h"

#include "platform/HeapTrim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

namespace {

constexpr QLatin1StringView valueExtension(".value");
// NAME_MAX is 255 bytes; a write adds ".XXXXXX" to the name for its temporary file.
constexpr qsizetype longestFileName = 240;
// A value is read again when the file it was read from changed meanwhile; the second time its
// copy's own file holds it.
constexpr int readAttempts = 3;

// '%' is outside the set, so in a file name it can only begin an escape, and '/' is outside it, so
// a key cannot name a subfolder.
bool safeByte(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  switch (c) {
  case '.':
    return !first; // no hidden files, no "." or ".."
  case '-':
  case '_':
  case '+':
  case '=':
  case ',':
  case ':':
  case '#':
  case '@':
    return true;
  default:
    return false;
  }
}

// Lower-case digits are refused because fileNameForKey writes upper-case ones: "%2F" is a name of
// ours, "%2f" is not.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

// The writer gets folder_, not the parameter, which has been moved from by then; this relies on
// folder_ being declared before writer_.
PreferenceDataFiles::PreferenceDataFiles(QString folder, std::function<void()> settled)
    : folder_(std::move(folder)),
      writer_(std::make_unique<PreferenceDataWriter>(folder_, std::move(settled))) {}

// The key "a/b" becomes "a%2Fb.value", and ".x" becomes "%2Ex.value".
std::optional<QString> PreferenceDataFiles::fileNameForKey(const QString &key) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const QByteArray utf8 = key.toUtf8();
  QByteArray name;
  name.reserve(utf8.size() + valueExtension.size());
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (safeByte(c, i == 0)) {
      name += c;
    } else {
      name += '%';
      name += hex[(uchar(c) >> 4) & 0xF];
      name += hex[uchar(c) & 0xF];
    }
  }
  name += valueExtension;
  // The limit includes the six bytes of the extension, which leaves 234 for the key: 234 plain
  // bytes, or 78 when each is escaped to three.
  if (name.size() > longestFileName)
    return std::nullopt;
  return QString::fromLatin1(name);
}

std::optional<QString> PreferenceDataFiles::keyForFileName(const QString &fileName) {
  if (!fileName.endsWith(valueExtension))
    return std::nullopt;
  const QByteArray name = fileName.chopped(valueExtension.size()).toLatin1();
  QByteArray utf8;
  utf8.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '%') {
      // An escape cut short by the end of the name is refused. In "a%2Fb" the '%' is at 1 and 1 +
      // 2 < 5, so the digits 2 and 15 give 2 * 16 + 15 = 47, which is '/'.
      const int high = i + 2 < name.size() ? hexDigit(name[i + 1]) : -1;
      const int low = high >= 0 ? hexDigit(name[i + 2]) : -1;
      if (low < 0)
        return std::nullopt;
      utf8 += char(high * 16 + low);
      i += 2;
    } else if (safeByte(c, i == 0)) {
      utf8 += c;
    } else {
      return std::nullopt;
    }
  }
  // "%41" decodes to "A", but "A" is written unescaped, so such a file fails the comparison below.
  // Bytes that are not valid UTF-8 fail it too, as they do not survive the way back.
  const QString key = QString::fromUtf8(utf8);
  // Only the one spelling this class writes counts; anything else in the folder is not ours.
  if (fileNameForKey(key) != fileName)
    return std::nullopt;
  return key;
}

QString PreferenceDataFiles::pathFor(const QString &fileName) const {
  return folder_ + QLatin1Char('/') + fileName;
}

// The key must have a file name, as the optional is dereferenced unchecked. Keys in entries_ do:
// list() takes them from file names, and setValue() and copy() check before they store.
QString PreferenceDataFiles::pathForKey(const QString &key) const {
  return pathFor(*fileNameForKey(key));
}

void PreferenceDataFiles::list() const {
  if (entries_)
    return;
  // Set before the folder is read, so that an empty or absent folder also counts as listed.
  entries_.emplace();
  // Hidden files are included for the empty key, whose file is named ".value".
  const QFileInfoList files = QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden);
  for (const QFileInfo &file : files) {
    if (const std::optional<QString> key = keyForFileName(file.fileName())) {
      const quint64 revision = nextRevision();
      entries_->insert(*key, Entry{std::nullopt, revision, qsizetype(file.size()), {}});
      // Without this the writer would know of no revision in the files found here, and read()
      // would refuse them all.
      writer_->noteOnDisk(*key, revision);
    }
  }
}

bool PreferenceDataFiles::contains(const QString &key) const {
  list();
  return entries_->contains(key);
}

// With revision 7 copied from A to B, holds(B, 7) is false until the writer has made B's file, so
// A is returned while its file still has revision 7; afterwards it is B.
std::optional<QString> PreferenceDataFiles::fileHolding(const FileRead &bytes) const {
  if (writer_->holds(bytes.key, bytes.revision))
    return bytes.key;
  if (!bytes.source.isEmpty() && writer_->holds(bytes.source, bytes.revision))
    return bytes.source;
  return std::nullopt;
}

std::optional<PreferenceDataFiles::FileRead>
PreferenceDataFiles::fileRead(const QString &key) const {
  list();
  const auto found = entries_->constFind(key);
  if (found == entries_->cend() || found->pieces)
    return std::nullopt;
  return fileReadOf(key, *found);
}

std::optional<QByteArray> PreferenceDataFiles::read(const FileRead &bytes) const {
  // The file that held the bytes may be replaced while it is read (the original of a copy not
  // made yet, once the copy is): what was read counts only when it still holds them after.
  for (int attempt = 0; attempt < readAttempts; ++attempt) {
    const std::optional<QString> holder = fileHolding(bytes);
    if (!holder)
      break;
    QFile file(pathForKey(*holder));
    if (!file.open(QIODevice::ReadOnly)) {
      qWarning("Preferences: could not read %s: %s", qPrintable(file.fileName()),
               qPrintable(file.errorString()));
      return std::nullopt;
    }
    QByteArray held = file.readAll();
    if (writer_->holds(*holder, bytes.revision))
      return held;
  }
  qWarning("Preferences: no file holds the value of %s", qPrintable(bytes.key));
  return std::nullopt;
}

PreferenceDataFiles::Entry *PreferenceDataFiles::loaded(const QString &key) const {
  list();
  const auto found = entries_->find(key);
  if (found == entries_->end())
    return nullptr;
  // A large value leaves here without its pieces, so callers must check for them. The pointer
  // returned is good only until entries_ changes.
  if (!found->pieces && found->size <= heldValueBytes) {
    std::optional<QByteArray> bytes = read(fileReadOf(key, *found));
    if (!bytes)
      return nullptr;
    found->size = bytes->size();
    if (found->size > heldValueBytes) // grew since it was listed
      return &*found;
    found->pieces = DataPieces{std::move(*bytes)};
  }
  return &*found;
}

std::optional<QByteArray> PreferenceDataFiles::value(const QString &key) const {
  Entry *found = loaded(key);
  if (!found)
    return std::nullopt;
  if (!found->pieces)
    return read(fileReadOf(key, *found)); // large: not kept
  std::optional<QByteArray> joined = found->pieces->join();
  if (!joined) {
    qWarning("Preferences: the value of %s could not be read back", qPrintable(key));
    return std::nullopt;
  }
  // Joined once; the pieces the writer holds stay as they are.
  found->pieces = DataPieces{*joined};
  return joined;
}

// An unknown key yields a default Entry with revision 0; nextRevision() starts at 1, so 0 is never
// given to a value.
quint64 PreferenceDataFiles::revision(const QString &key) const {
  list();
  return entries_->value(key).revision;
}

QStringList PreferenceDataFiles::keys() const {
  list();
  return entries_->keys();
}

bool PreferenceDataFiles::setValue(const QString &key, const DataPieces &pieces,
                                   const QString &after) {
  if (!fileNameForKey(key))
    return false;
  // A large value only on the disk is not read back to be compared: the writer leaves its
  // file alone when it holds these bytes.
  if (const Entry *held = loaded(key);
      held && held->pieces && !unwritten_.contains(key) && held->pieces->sameJoined(pieces))
    return true;
  PreferenceDataWriter::Write write;
  // A key that can have no file is never written by the writer, so there is nothing to wait for.
  if (!after.isEmpty() && fileNameForKey(after))
    write.after = after;
  store(key, Entry{pieces, nextRevision(), pieces.size(), {}}, std::move(write));
  return true;
}

bool PreferenceDataFiles::copy(const QString &from, const QString &to) {
  const Entry *held = loaded(from);
  if (!fileNameForKey(to) || !held)
    return false;
  // Taken by value: store() inserts into entries_, which may move the entry that held points to.
  Entry source = *held;
  // Equal revisions mean equal bytes, so a target that already has this one needs no new job, even
  // if its first is still queued.
  const auto target = entries_->constFind(to);
  if (target != entries_->constEnd() && target->revision == source.revision &&
      !unwritten_.contains(to))
    return true;
  PreferenceDataWriter::Write write;
  write.source = from;
  if (!source.pieces) {
    // Copied from the file that holds the bytes, without reading them.
    const std::optional<QString> holder = fileHolding(fileReadOf(from, source));
    if (!holder) {
      qWarning("Preferences: no file holds the value of %s", qPrintable(from));
      return false;
    }
    write.source = *holder;
    // When `from` is itself a copy not yet made, the holder is the key it was copied from, so the
    // new copy refers straight to that file.
    source.source = *holder;
  } else {
    source.source.clear();
  }
  write.sourcePath = pathForKey(write.source);
  store(to, source, std::move(write));
  return true;
}

void PreferenceDataFiles::store(const QString &key, const Entry &entry,
                                PreferenceDataWriter::Write write) {
  unwritten_.remove(key);
  entries_->insert(key, entry);
  write.key = key;
  write.path = pathForKey(key);
  write.pieces = entry.pieces.value_or(DataPieces());
  // The writer records this number once the file is in place; it must equal the entry's revision
  // for fileHolding() and releaseWritten() to recognise the value.
  write.content = entry.revision;
  writer_->write(std::move(write));
}

void PreferenceDataFiles::releaseWritten() {
  const QHash<QString, quint64> written = writer_->takeWritten();
  if (!entries_)
    return;
  qsizetype freed = 0;
  for (auto it = written.cbegin(); it != written.cend(); ++it) {
    const auto found = entries_->find(it.key());
    // If revision 7 was written but the entry is at 9 by now, its pieces are the newer value and
    // have to stay until that is written.
    if (found == entries_->end() || found->revision != it.value())
      continue;
    found->source.clear(); // its own file holds the bytes now
    if (found->size > heldValueBytes && found->pieces) {
      // Counted before the reset, while the pieces can still tell which buffers nobody else
      // shares.
      freed += found->pieces->soleBytes();
      found->pieces.reset();
    }
  }
  // Its pieces may have been the last of what a history let go of meanwhile.
  HeapTrim::afterFreeing(freed);
}

void PreferenceDataFiles::remove(const QString &key) {
  list();
  unwritten_.remove(key);
  if (entries_->remove(key))
    writer_->remove(key, pathForKey(key));
}

QList<PreferenceDataWriter::Failure> PreferenceDataFiles::waitForWrites() {
  QList<PreferenceDataWriter::Failure> failures = noted(writer_->waitForWrites());
  releaseWritten();
  return failures;
}

QList<PreferenceDataWriter::Failure> PreferenceDataFiles::takeFailures() {
  return noted(writer_->takeFailures());
}

QList<PreferenceDataWriter::Failure>
PreferenceDataFiles::noted(QList<PreferenceDataWriter::Failure> failures) {
  for (const PreferenceDataWriter::Failure &failure : std::as_const(failures))
    unwritten_.insert(failure.key);
  return failures;
}
