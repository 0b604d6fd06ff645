#include "platform/PreferenceDataFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr QLatin1StringView valueExtension(".value");
// NAME_MAX is 255 bytes; a write adds ".XXXXXX" to the name for its temporary file.
constexpr qsizetype longestFileName = 240;
// The name a link is made under before it replaces its target; not a ".value" file, so a
// leftover of an interrupted copy is never taken for a key.
constexpr QLatin1StringView linkSuffix(".link");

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

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

PreferenceDataFiles::PreferenceDataFiles(QString folder) : folder_(std::move(folder)) {}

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
  const QString key = QString::fromUtf8(utf8);
  // Only the one spelling this class writes counts; anything else in the folder is not ours.
  if (fileNameForKey(key) != fileName)
    return std::nullopt;
  return key;
}

QString PreferenceDataFiles::pathFor(const QString &fileName) const {
  return folder_ + QLatin1Char('/') + fileName;
}

void PreferenceDataFiles::list() const {
  if (entries_)
    return;
  entries_.emplace();
  const QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
  for (const QString &name : names) {
    if (const std::optional<QString> key = keyForFileName(name))
      entries_->insert(*key, std::nullopt);
  }
}

bool PreferenceDataFiles::contains(const QString &key) const {
  list();
  return entries_->contains(key);
}

std::optional<QByteArray> PreferenceDataFiles::value(const QString &key) const {
  list();
  const auto found = entries_->find(key);
  if (found == entries_->end())
    return std::nullopt;
  if (!*found) {
    QFile file(pathFor(*fileNameForKey(key)));
    if (!file.open(QIODevice::ReadOnly)) {
      qWarning("Preferences: could not read %s: %s", qPrintable(file.fileName()),
               qPrintable(file.errorString()));
      return std::nullopt;
    }
    *found = file.readAll();
  }
  return **found;
}

QStringList PreferenceDataFiles::keys() const {
  list();
  return entries_->keys();
}

bool PreferenceDataFiles::setValue(const QString &key, const QByteArray &bytes) {
  const std::optional<QString> fileName = fileNameForKey(key);
  if (!fileName)
    return false;
  if (value(key) == bytes)
    return true;
  if (!QDir().mkpath(folder_)) {
    qWarning("Preferences: could not create %s", qPrintable(folder_));
    return false;
  }
  // Written beside its place and renamed over it, so a reader finds the old bytes or the new,
  // never a part. Not synced to the disk: a history is saved once per event-loop turn and a
  // sync of megabytes would hold the window each time; what was written survives the
  // application's crash, which is what the rename guards against.
  const QString path = pathFor(*fileName);
  QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
  file.setAutoRemove(true);
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush() ||
      std::rename(QFile::encodeName(file.fileName()).constData(),
                  QFile::encodeName(path).constData()) != 0) {
    qWarning("Preferences: could not write %s: %s", qPrintable(path),
             qPrintable(file.errorString()));
    return false;
  }
  file.setAutoRemove(false);
  entries_->insert(key, bytes);
  return true;
}

bool PreferenceDataFiles::copy(const QString &from, const QString &to) {
  const std::optional<QByteArray> bytes = value(from);
  const std::optional<QString> toName = fileNameForKey(to);
  if (!bytes || !toName)
    return false;
  if (value(to) == *bytes)
    return true;
  const QByteArray source = QFile::encodeName(pathFor(*fileNameForKey(from)));
  const QByteArray target = QFile::encodeName(pathFor(*toName));
  const QByteArray staging = target + linkSuffix.latin1();
  ::unlink(staging.constData());
  if (::link(source.constData(), staging.constData()) == 0) {
    if (std::rename(staging.constData(), target.constData()) == 0) {
      entries_->insert(to, *bytes);
      return true;
    }
    ::unlink(staging.constData());
  }
  // No hard links here (or no rename): write the bytes again.
  return setValue(to, *bytes);
}

bool PreferenceDataFiles::remove(const QString &key) {
  list();
  if (!entries_->contains(key))
    return true;
  QFile file(pathFor(*fileNameForKey(key)));
  if (file.exists() && !file.remove()) {
    qWarning("Preferences: could not remove %s: %s", qPrintable(file.fileName()),
             qPrintable(file.errorString()));
    return false;
  }
  entries_->remove(key);
  return true;
}
