#include "transcript/TranscriptLinkDetector.h"

#include <QRegularExpression>

namespace {

// A scheme that does not continue a word, or a bare "www." that does not continue a word or an
// address, then everything up to white space or a character that cannot stand in a written-out
// address.
const QRegularExpression &transcriptLinkPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"((?<![\p{L}\p{N}_])(?:https?://|mailto:)[^\s<>"]+)"
                     R"(|(?<![\p{L}\p{N}_./@:-])www\.[^\s<>"]+)"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// A bare "www." address is a web address.
constexpr auto transcriptLinkBarePrefix = "www.";
constexpr auto transcriptLinkBareScheme = "http://";

// Punctuation that ends a sentence rather than the address ("see https://example.org.").
bool transcriptLinkTrailingPunctuation(QChar c) {
  return QStringView(u".,;:!?'\"").contains(c);
}

// A closing bracket belongs to the address only when the address opened it.
bool transcriptLinkUnbalancedClose(QStringView link) {
  const QChar last = link.back();
  const QChar open = last == u')' ? u'(' : last == u']' ? u'[' : last == u'}' ? u'{' : QChar();
  if (open.isNull())
    return false;
  return link.count(open) < link.count(last);
}

} // namespace

namespace TranscriptLinkDetector {

QList<Link> links(const QString &text) {
  QList<Link> result;
  QRegularExpressionMatchIterator it = transcriptLinkPattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    QStringView link = QStringView(text).sliced(match.capturedStart(), match.capturedLength());
    while (!link.isEmpty() &&
           (transcriptLinkTrailingPunctuation(link.back()) || transcriptLinkUnbalancedClose(link)))
      link.chop(1);
    const bool bare = link.startsWith(QLatin1String(transcriptLinkBarePrefix), Qt::CaseInsensitive);
    if (bare && link.size() <= qsizetype(qstrlen(transcriptLinkBarePrefix)))
      continue;
    const QUrl url((bare ? QLatin1String(transcriptLinkBareScheme) : QLatin1String()) +
                       link.toString(),
                   QUrl::TolerantMode);
    const bool hasTarget = url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0
                               ? !url.path().isEmpty()
                               : !url.host().isEmpty();
    if (!url.isValid() || !hasTarget)
      continue;
    result.append({match.capturedStart(), link.size(), url});
  }
  return result;
}

} // namespace TranscriptLinkDetector
