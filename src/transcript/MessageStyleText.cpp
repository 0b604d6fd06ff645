#include "transcript/MessageStyleText.h"

#include "transcript/LocalMediaAllowList.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/SettledFilesCache.h"
#include "transcript/SvgDocumentWeight.h"
#include "transcript/SvgOtherDocuments.h"

#include <QStringDecoder>

#include <array>
#include <cerrno>
#include <iconv.h>

namespace {

// glibc's names; Qt has no converter for either of these legacy 8-bit encodings.
constexpr auto messageStyleTextCp1252 = "CP1252";
constexpr auto messageStyleTextMacRoman = "MACINTOSH";

std::optional<QString> messageStyleTextStrictUtf8(const QByteArray &bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError())
    return std::nullopt;
  return text;
}

// Decodes with iconv into UTF-8; none when a byte has no character in the encoding (iconv stops
// with EILSEQ rather than substituting).
std::optional<QString> messageStyleTextIconv(const QByteArray &bytes, const char *encoding) {
  iconv_t converter = iconv_open("UTF-8", encoding);
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  QByteArray input = bytes;
  char *in = input.data();
  size_t inLeft = static_cast<size_t>(input.size());
  QByteArray output;
  std::array<char, 4096> chunk{};
  bool failed = false;
  while (inLeft > 0) {
    char *out = chunk.data();
    size_t outLeft = chunk.size();
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    output.append(chunk.data(), static_cast<qsizetype>(chunk.size() - outLeft));
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      failed = true;
      break;
    }
  }
  iconv_close(converter);
  if (failed)
    return std::nullopt;
  return QString::fromUtf8(output);
}

// The file found, read, decoded and, a template, weighed, every file looked at put in record.
std::optional<QString> messageStyleTextReadNow(const QString &folder, const QString &relativePath,
                                               qint64 cap, SettledFiles::Record &record) {
  const QString named = folder + u'/' + relativePath;
  record.append(SettledFiles::identity(named));
  const std::optional<QString> path = MessageStyleFiles::find(folder, relativePath);
  if (!path)
    return std::nullopt;
  if (*path != named)
    record.append(SettledFiles::identity(*path));
  const std::optional<QByteArray> bytes = MessageStyleFiles::read(*path, folder, cap);
  if (!bytes)
    return std::nullopt;
  std::optional<QString> text = MessageStyleText::decode(*bytes);
  if (!text)
    return std::nullopt;
  // The page holds a template's inline SVG as written, a message's template once a message: a
  // few kilobytes of nested <use> would make the engine build billions of shapes.
  LocalMediaAllowList allowed;
  allowed.allowFolder(folder);
  const auto reads = std::make_shared<SvgOtherDocuments::Reads>();
  const bool weighed =
      SvgDocumentWeight::weighMarkup(
          *text, SvgDocumentWeight::templateElementCap,
          SvgOtherDocuments::context(LocalMediaUrls::folderUrl(folder), allowed,
                                     SvgDocumentWeight::otherDocumentDepth, {}, reads))
          .has_value();
  for (const QString &file : std::as_const(reads->files))
    record.append(SettledFiles::identity(file));
  if (weighed)
    return text;
  if (reads->overBudget)
    MessageStyleFiles::warnNotUsed(
        *path, QStringLiteral("weighing its SVG would take more work on other documents than "
                              "the %1 bytes' worth one weighing may do")
                   .arg(SvgOtherDocuments::workBudget));
  else
    MessageStyleFiles::warnNotUsed(
        *path, QStringLiteral("its SVG makes more than %1 elements, every <use> counted for what "
                              "it repeats")
                   .arg(SvgDocumentWeight::templateElementCap));
  return std::nullopt;
}

// A style's files read and weighed, kept while they are unchanged: every page write and every
// update reads the style's templates. A few styles' worth (a page's three files and some eight
// message templates each).
constexpr int messageStyleTextCacheCapacity = 32;
SettledFilesCache<std::optional<QString>> &messageStyleTextCache() {
  static SettledFilesCache<std::optional<QString>> cache(messageStyleTextCacheCapacity);
  return cache;
}

} // namespace

namespace MessageStyleText {

std::optional<QString> decode(const QByteArray &bytes) {
  if (auto text = messageStyleTextStrictUtf8(bytes))
    return text;
  if (auto text = messageStyleTextIconv(bytes, messageStyleTextCp1252))
    return text;
  if (auto text = messageStyleTextIconv(bytes, messageStyleTextMacRoman))
    return text;
  // Every byte is a Latin-1 character, so this last step always decodes.
  return QString::fromLatin1(bytes);
}

std::optional<QString> read(const QString &folder, const QString &relativePath, qint64 cap) {
  const QString key = folder + QChar(u'\0') + relativePath + QChar(u'\0') + QString::number(cap);
  return messageStyleTextCache().value(key, [&](SettledFiles::Record &record) {
    return messageStyleTextReadNow(folder, relativePath, cap, record);
  });
}

} // namespace MessageStyleText
