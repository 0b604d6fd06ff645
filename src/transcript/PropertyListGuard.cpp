#include "transcript/PropertyListGuard.h"

#include <QByteArrayView>
#include <QList>

#include <limits>
#include <utility>

namespace {

constexpr QByteArrayView guardBinaryMagic = "bplist00";
constexpr qsizetype guardBinaryTrailerSize = 32;

// The markers of binary objects (high four bits) that matter here.
enum GuardBinaryType : quint8 {
  guardBinaryInteger = 0x1,
  guardBinaryData = 0x4,
  guardBinaryAscii = 0x5,
  guardBinaryUtf16 = 0x6,
  guardBinaryUtf8 = 0x7,
  guardBinaryArray = 0xA,
  guardBinarySet = 0xC,
  guardBinaryDict = 0xD,
};
// In the low four bits of a marker: the count follows as an integer object.
constexpr quint8 guardBinaryCountFollows = 0xF;
// A UTF-16 unit becomes up to three bytes of UTF-8 in the parsed tree.
constexpr qint64 guardUtf8PerUtf16 = 3;

// libplist gives a string back with an assertion that it holds no NUL character, which aborts
// the process when one does.
QString guardNulInString() {
  return QStringLiteral("it holds a string with a NUL character");
}

QString guardTooDeep() {
  return QStringLiteral("it nests deeper than %1 levels").arg(PropertyListGuard::maxDepth);
}

// ---- XML ---------------------------------------------------------------------------------------
// The scan follows how libplist splits the text into tags: comments, CDATA and processing
// instructions end at their first closing mark, double quotes hide angle brackets inside a tag,
// a processing instruction and a doctype. Anything it cannot finish is refused.

bool guardIsAnyOf(char c, QByteArrayView chars) {
  return chars.contains(c);
}

// The first of chars at or after from; with quotes, text between double quotes is passed over.
qsizetype guardFindAny(QByteArrayView text, qsizetype from, QByteArrayView chars, bool quotes) {
  for (qsizetype at = from; at < text.size(); ++at) {
    if (quotes && text[at] == '"') {
      at = text.indexOf('"', at + 1);
      if (at < 0)
        return -1;
      continue;
    }
    if (guardIsAnyOf(text[at], chars))
      return at;
  }
  return -1;
}

// The end of the first mark at or after from, past it; with quotes, as guardFindAny.
qsizetype guardPast(QByteArrayView text, qsizetype from, QByteArrayView mark, bool quotes) {
  if (!quotes) {
    const qsizetype at = text.indexOf(mark, from);
    return at < 0 ? -1 : at + mark.size();
  }
  for (qsizetype at = from; at < text.size(); ++at) {
    if (text.sliced(at).startsWith(mark))
      return at + mark.size();
    if (text[at] == '"') {
      at = text.indexOf('"', at + 1);
      if (at < 0)
        return -1;
    }
  }
  return -1;
}

// Where the markup that starts with "<!" at open ends (past it), or -1 when it is unfinished or
// of a kind libplist does not know.
qsizetype guardPastDeclaration(QByteArrayView text, qsizetype open) {
  const QByteArrayView rest = text.sliced(open);
  if (rest.startsWith("<!--"))
    return guardPast(text, open + 4, "-->", false);
  if (rest.startsWith("<![CDATA["))
    return guardPast(text, open + 9, "]]>", false);
  if (rest.startsWith("<!DOCTYPE")) {
    const qsizetype end = guardFindAny(text, open + 9, "[>", true);
    if (end < 0 || text[end] == '>')
      return end < 0 ? -1 : end + 1;
    return guardPast(text, end, "]>", true);
  }
  return -1;
}

std::optional<QString> guardXmlRefusal(QByteArrayView text) {
  const QString unfinished = QStringLiteral("its XML has unfinished or unknown markup");
  // No XML may hold one (libplist decodes no reference to it, but copies the byte itself).
  if (text.contains('\0'))
    return guardNulInString();
  int depth = 0;
  qsizetype at = 0;
  while (true) {
    const qsizetype open = text.indexOf('<', at);
    if (open < 0)
      return std::nullopt;
    const QByteArrayView rest = text.sliced(open);
    if (rest.startsWith("<?")) {
      at = guardPast(text, open + 2, "?>", true);
    } else if (rest.startsWith("<!")) {
      at = guardPastDeclaration(text, open);
    } else {
      // The name ends at white space or a bracket; after it, quotes may hide brackets.
      qsizetype end = guardFindAny(text, open + 1, " \t\r\n<>", false);
      if (end >= 0 && text[end] != '>')
        end = guardFindAny(text, end, "<>", true);
      if (end < 0 || text[end] != '>')
        return unfinished;
      if (text[open + 1] == '/') {
        if (--depth < 0)
          return QStringLiteral("its XML closes an element it never opened");
      } else if (text[end - 1] != '/' && ++depth > PropertyListGuard::maxDepth) {
        return guardTooDeep();
      }
      at = end + 1;
    }
    if (at < 0)
      return unfinished;
  }
}

// ---- Binary ------------------------------------------------------------------------------------

quint64 guardBigEndian(QByteArrayView bytes, qsizetype at, qsizetype size) {
  quint64 value = 0;
  for (qsizetype i = 0; i < size; ++i)
    value = (value << 8) | static_cast<quint8>(bytes[at + i]);
  return value;
}

// The trailer's numbers, checked against the file's size.
struct GuardBinaryLayout {
  qsizetype offsetSize = 0;
  qsizetype referenceSize = 0;
  quint64 objectCount = 0;
  quint64 topObject = 0;
  qsizetype offsetTable = 0;
  qsizetype trailer = 0; // where the trailer starts: nothing of an object lies at or past it
};

std::optional<GuardBinaryLayout> guardBinaryLayout(QByteArrayView data) {
  if (data.size() < guardBinaryMagic.size() + guardBinaryTrailerSize)
    return std::nullopt;
  GuardBinaryLayout layout;
  layout.trailer = data.size() - guardBinaryTrailerSize;
  layout.offsetSize = static_cast<quint8>(data[layout.trailer + 6]);
  layout.referenceSize = static_cast<quint8>(data[layout.trailer + 7]);
  layout.objectCount = guardBigEndian(data, layout.trailer + 8, 8);
  layout.topObject = guardBigEndian(data, layout.trailer + 16, 8);
  const quint64 table = guardBigEndian(data, layout.trailer + 24, 8);
  const auto validSize = [](qsizetype size) { return size >= 1 && size <= 8; };
  if (!validSize(layout.offsetSize) || !validSize(layout.referenceSize) ||
      layout.objectCount == 0 || layout.topObject >= layout.objectCount ||
      table < quint64(guardBinaryMagic.size()) || table > quint64(layout.trailer) ||
      layout.objectCount > (quint64(layout.trailer) - table) / quint64(layout.offsetSize))
    return std::nullopt;
  layout.offsetTable = static_cast<qsizetype>(table);
  return layout;
}

// Walks the object graph from the top object with a stack of its own, counting every object as
// often as libplist would copy it.
class GuardBinaryWalk {
public:
  GuardBinaryWalk(QByteArrayView data, const GuardBinaryLayout &layout)
      : data_(data), layout_(layout) {}

  std::optional<QString> refusal() {
    if (auto refused = push(layout_.topObject, 1))
      return refused;
    while (!pending_.isEmpty()) {
      const auto [index, depth] = pending_.takeLast();
      if (auto refused = visit(index, depth))
        return refused;
    }
    return std::nullopt;
  }

private:
  std::optional<QString> push(quint64 index, int depth) {
    if (index >= layout_.objectCount)
      return QStringLiteral("its binary data refers to an object it does not hold");
    if (depth > PropertyListGuard::maxDepth)
      return guardTooDeep();
    if (++objects_ > PropertyListGuard::maxObjects)
      return QStringLiteral("it would unfold into more than %1 objects")
          .arg(PropertyListGuard::maxObjects);
    pending_.append({index, depth});
    return std::nullopt;
  }

  std::optional<QString> visit(quint64 index, int depth) {
    const QString broken = QStringLiteral("its binary data is broken");
    const quint64 offset = guardBigEndian(
        data_, layout_.offsetTable + qsizetype(index) * layout_.offsetSize, layout_.offsetSize);
    if (offset < quint64(guardBinaryMagic.size()) || offset >= quint64(layout_.trailer))
      return broken;
    qsizetype at = static_cast<qsizetype>(offset);
    const quint8 marker = static_cast<quint8>(data_[at++]);
    const quint8 type = marker >> 4;
    quint64 count = marker & 0xF;
    const bool counted = type == guardBinaryData || type == guardBinaryAscii ||
                         type == guardBinaryUtf16 || type == guardBinaryUtf8 ||
                         type == guardBinaryArray || type == guardBinarySet ||
                         type == guardBinaryDict;
    if (!counted)
      return std::nullopt;
    if (count == guardBinaryCountFollows) {
      if (at >= layout_.trailer)
        return broken;
      const quint8 countMarker = static_cast<quint8>(data_[at++]);
      const qsizetype size = qsizetype(1) << (countMarker & 0xF);
      if ((countMarker >> 4) != guardBinaryInteger || size > 8 || at + size > layout_.trailer)
        return broken;
      count = guardBigEndian(data_, at, size);
      at += size;
    }
    if (type == guardBinaryArray || type == guardBinarySet || type == guardBinaryDict) {
      // A dictionary lists its keys' references, then its values'.
      const quint64 references = type == guardBinaryDict ? 2 : 1;
      if (count > quint64(layout_.trailer - at) / quint64(layout_.referenceSize) / references)
        return broken;
      for (quint64 i = 0; i < count * references; ++i) {
        const quint64 child =
            guardBigEndian(data_, at + qsizetype(i) * layout_.referenceSize, layout_.referenceSize);
        if (auto refused = push(child, depth + 1))
          return refused;
      }
      return std::nullopt;
    }
    const quint64 perUnit = type == guardBinaryUtf16 ? guardUtf8PerUtf16 : 1;
    if (count > quint64(PropertyListGuard::maxExpandedBytes) / perUnit)
      return broken;
    expandedBytes_ += qint64(count * perUnit);
    if (expandedBytes_ > PropertyListGuard::maxExpandedBytes)
      return QStringLiteral("it would unfold into more than %1 bytes")
          .arg(PropertyListGuard::maxExpandedBytes);
    if (type == guardBinaryData)
      return std::nullopt;
    // Read after the cap above, so that all the strings read stay within it.
    const qsizetype unitSize = type == guardBinaryUtf16 ? 2 : 1;
    if (count > quint64(layout_.trailer - at) / quint64(unitSize))
      return broken;
    for (qsizetype unit = 0; unit < qsizetype(count); ++unit) {
      if (guardBigEndian(data_, at + unit * unitSize, unitSize) == 0)
        return guardNulInString();
    }
    return std::nullopt;
  }

  QByteArrayView data_;
  GuardBinaryLayout layout_;
  QList<std::pair<quint64, int>> pending_;
  qint64 objects_ = 0;
  qint64 expandedBytes_ = 0;
};

bool guardLooksLikeXml(QByteArrayView bytes) {
  for (const char c : bytes) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
      return c == '<';
  }
  return false;
}

} // namespace

namespace PropertyListGuard {

std::optional<QString> refusal(const QByteArray &bytes, qint64 maxBytes) {
  if (bytes.size() > maxBytes || bytes.size() > std::numeric_limits<uint32_t>::max())
    return QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
  if (bytes.startsWith(guardBinaryMagic)) {
    const std::optional<GuardBinaryLayout> layout = guardBinaryLayout(bytes);
    if (!layout)
      return QStringLiteral("its binary trailer is broken");
    return GuardBinaryWalk(bytes, *layout).refusal();
  }
  if (guardLooksLikeXml(bytes))
    return guardXmlRefusal(bytes);
  return QStringLiteral("it is neither an XML nor a binary property list");
}

PropertyList parse(const QByteArray &bytes, qint64 maxBytes, const QString &fileName) {
  if (const std::optional<QString> reason = refusal(bytes, maxBytes)) {
    qWarning("The property list %s is not read: %s.", qUtf8Printable(fileName),
             qUtf8Printable(*reason));
    return nullptr;
  }
  plist_t parsed = nullptr;
  plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &parsed);
  return PropertyList(parsed);
}

} // namespace PropertyListGuard
