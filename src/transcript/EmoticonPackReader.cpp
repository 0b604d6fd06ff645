#include "transcript/EmoticonPackReader.h"

#include "transcript/BoundedFile.h"
#include "transcript/EmoticonText.h"
#include "transcript/PropertyListGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <plist/plist.h>
#include <utility>

namespace {

// The property-list keys a pack uses.
constexpr auto emoticonPackReaderEmoticonsKey = "Emoticons";
constexpr auto emoticonPackReaderEquivalentsKey = "Equivalents";

// An entry key names its image with or without one of these extensions.
const QStringList &emoticonPackReaderAddedExtensions() {
  static const QStringList extensions = {QString(), QStringLiteral(".png"), QStringLiteral(".gif"),
                                         QStringLiteral(".tiff"), QStringLiteral(".jpg")};
  return extensions;
}

const QStringList &emoticonPackReaderImageExtensions() {
  static const QStringList extensions = {QStringLiteral("png"),  QStringLiteral("gif"),
                                         QStringLiteral("tiff"), QStringLiteral("jpg"),
                                         QStringLiteral("jpeg"), QStringLiteral("webp")};
  return extensions;
}

EmoticonPackError emoticonPackReaderFailure(const char *sentence) {
  return {QString::fromUtf8(sentence)};
}

// The text of a string node; libplist hands out a malloc'd copy.
QString emoticonPackReaderString(plist_t node) {
  char *value = nullptr;
  plist_get_string_val(node, &value);
  const QString text = QString::fromUtf8(value);
  std::free(value);
  return text;
}

struct EmoticonPackReaderEntry {
  QString key;
  plist_t value = nullptr;
};

// Every entry of a dictionary node, unordered.
QList<EmoticonPackReaderEntry> emoticonPackReaderEntries(plist_t dict) {
  QList<EmoticonPackReaderEntry> entries;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(dict, &iter);
  if (!iter)
    return entries;
  for (;;) {
    char *key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, iter, &key, &value);
    if (!key)
      break;
    entries.append({QString::fromUtf8(key), value});
    std::free(key);
  }
  std::free(iter);
  return entries;
}

// The entry's aliases, or none when "Equivalents" is missing or holds anything but texts.
std::optional<QStringList> emoticonPackReaderEquivalents(plist_t entry) {
  const plist_t array = plist_dict_get_item(entry, emoticonPackReaderEquivalentsKey);
  if (!array || plist_get_node_type(array) != PLIST_ARRAY)
    return std::nullopt;
  QStringList aliases;
  const uint32_t count = plist_array_get_size(array);
  for (uint32_t i = 0; i < count; ++i) {
    const plist_t item = plist_array_get_item(array, i);
    if (plist_get_node_type(item) != PLIST_STRING)
      return std::nullopt;
    aliases.append(emoticonPackReaderString(item));
  }
  return aliases;
}

// A regular file only: a device or pipe named like an image must not stall the reader.
bool emoticonPackReaderDecodes(const QString &path) {
  if (!QFileInfo(path).isFile())
    return false;
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  return !reader.read().isNull();
}

// The first candidate for the key that lies inside the pack, has an image extension and
// decodes; candidates are resolved through links first.
std::optional<QString> emoticonPackReaderImage(const QString &root, const QString &key) {
  for (const QString &extension : emoticonPackReaderAddedExtensions()) {
    const QString resolved =
        QFileInfo(root + QLatin1Char('/') + key + extension).canonicalFilePath();
    if (resolved.isEmpty() || !resolved.startsWith(root + QLatin1Char('/')))
      continue;
    if (!emoticonPackReaderImageExtensions().contains(QFileInfo(resolved).suffix().toLower()))
      continue;
    if (emoticonPackReaderDecodes(resolved))
      return resolved;
  }
  return std::nullopt;
}

struct EmoticonPackReaderBytes {
  QByteArray bytes;
  std::optional<EmoticonPackError> error;
  bool tooLarge = false;
};

// Reads at most limit + 1 bytes, so that an oversized file is told apart without being read
// whole. Anything but a regular file counts as too large: reading a pipe would stall.
EmoticonPackReaderBytes emoticonPackReaderReadFile(const QString &path, qint64 limit) {
  BoundedFile::Contents contents = BoundedFile::read(path, limit);
  if (!contents.failure)
    return {std::move(contents.bytes), std::nullopt, false};
  if (*contents.failure == BoundedFile::Failure::notRegular ||
      *contents.failure == BoundedFile::Failure::tooLarge)
    return {{}, std::nullopt, true};
  return {{}, EmoticonPackError{contents.reason(limit)}};
}

QString emoticonPackReaderDataURL(const QString &path, const QByteArray &bytes) {
  QString type = QFileInfo(path).suffix().toLower();
  if (type == QLatin1String("jpg"))
    type = QStringLiteral("jpeg");
  return QStringLiteral("data:image/") + type + QStringLiteral(";base64,") +
         QString::fromLatin1(bytes.toBase64());
}

QString emoticonPackReaderWithoutExtension(const QString &name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.left(dot) : name;
}

} // namespace

namespace EmoticonPackReader {

EmoticonPackReadResult read(const QString &folder) {
  const QString given = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QString root = QFileInfo(given).canonicalFilePath();
  if (root.isEmpty())
    root = given;

  const EmoticonPackReaderBytes list =
      emoticonPackReaderReadFile(root + QLatin1Char('/') + propertyListName, maxPropertyListBytes);
  if (list.error)
    return {std::nullopt, list.error};
  if (list.tooLarge)
    return {std::nullopt, emoticonPackReaderFailure(EmoticonPackError::invalidPropertyList)};

  const PropertyListGuard::PropertyList plist = PropertyListGuard::parse(
      list.bytes, maxPropertyListBytes, root + QLatin1Char('/') + propertyListName);
  const plist_t parsed = plist.get();
  if (!parsed)
    return {std::nullopt, EmoticonPackError{QStringLiteral(
                              "The file “Emoticons.plist” is not a readable property list.")}};

  const plist_t emoticons = plist_get_node_type(parsed) == PLIST_DICT
                                ? plist_dict_get_item(parsed, emoticonPackReaderEmoticonsKey)
                                : nullptr;
  if (!emoticons || plist_get_node_type(emoticons) != PLIST_DICT)
    return {std::nullopt, emoticonPackReaderFailure(EmoticonPackError::invalidPropertyList)};
  QList<EmoticonPackReaderEntry> entries = emoticonPackReaderEntries(emoticons);
  for (const EmoticonPackReaderEntry &entry : entries) {
    if (plist_get_node_type(entry.value) != PLIST_DICT)
      return {std::nullopt, emoticonPackReaderFailure(EmoticonPackError::invalidPropertyList)};
  }
  // The first entry in code-point order that names an alias keeps it.
  std::sort(entries.begin(), entries.end(),
            [](const EmoticonPackReaderEntry &a, const EmoticonPackReaderEntry &b) {
              return EmoticonText::codePointLess(a.key, b.key);
            });

  EmoticonPack pack;
  for (const EmoticonPackReaderEntry &entry : entries) {
    const std::optional<QStringList> aliases = emoticonPackReaderEquivalents(entry.value);
    if (!aliases)
      continue;
    const std::optional<QString> image = emoticonPackReaderImage(root, entry.key);
    if (!image)
      continue;
    for (const QString &alias : *aliases) {
      if (alias.isEmpty() || EmoticonText::characterCount(alias) > maxAliasCharacters ||
          pack.images.contains(alias))
        continue;
      pack.images.insert(alias, QUrl::fromLocalFile(*image));
    }
  }
  if (pack.images.isEmpty())
    return {std::nullopt, emoticonPackReaderFailure(EmoticonPackError::noUsableImages)};

  for (const QUrl &image : pack.images) {
    if (pack.dataURLs.contains(image))
      continue;
    const QString path = image.toLocalFile();
    const EmoticonPackReaderBytes file = emoticonPackReaderReadFile(path, maxImageBytes);
    if (file.error)
      return {std::nullopt, file.error};
    if (file.tooLarge)
      return {std::nullopt, emoticonPackReaderFailure(EmoticonPackError::imageTooLarge)};
    pack.dataURLs.insert(image, emoticonPackReaderDataURL(path, file.bytes));
  }

  pack.id = QFileInfo(given).fileName();
  pack.name = emoticonPackReaderWithoutExtension(pack.id);
  return {pack, std::nullopt};
}

} // namespace EmoticonPackReader
