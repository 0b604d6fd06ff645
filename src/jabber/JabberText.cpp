#include "jabber/JabberText.h"

#include "xmpp/XmlCharacters.h"

#include <QTextBoundaryFinder>

namespace {

// Calls `keep` with each UTF-16 run that XML 1.0 allows: a code unit, or a surrogate pair.
// Returns false at the first forbidden one when `stopAtForbidden`.
template <typename Keep>
bool walkJabberXmlText(const QString &text, bool stopAtForbidden, Keep keep) {
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar unit = text.at(i);
    if (unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
      keep(i, 2);
      ++i;
      continue;
    }
    if (unit.isSurrogate() || isForbiddenInXml(unit.unicode())) {
      if (stopAtForbidden)
        return false;
      continue;
    }
    keep(i, 1);
  }
  return true;
}

} // namespace

namespace JabberText {

bool containsForbiddenXmlCharacters(const QString &text) {
  return !walkJabberXmlText(text, true, [](qsizetype, qsizetype) {});
}

QString withoutForbiddenXmlCharacters(const QString &text) {
  if (!containsForbiddenXmlCharacters(text))
    return text;
  QString kept;
  kept.reserve(text.size());
  walkJabberXmlText(text, false,
                    [&](qsizetype at, qsizetype length) { kept.append(text.mid(at, length)); });
  return kept;
}

qsizetype characterCount(const QString &text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() > 0)
    ++count;
  return count;
}

QString firstCharacters(const QString &text, qsizetype count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (qsizetype taken = 0; taken < count; ++taken) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0)
      return text;
    end = next;
  }
  return text.left(end);
}

} // namespace JabberText
