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

// The brackets of a link, counted once and kept up to date as its end is cut off: a link may
// be as long as its message, and counting it anew for each character cut would take the square
// of its length.
class TranscriptLinkBrackets {
public:
  explicit TranscriptLinkBrackets(QStringView link) {
    for (const QChar unit : link)
      count(unit, 1);
  }
  // A closing bracket belongs to the address only when the address opened it.
  bool isUnbalancedClose(QChar last) const {
    const int pair = pairOf(last, closing);
    return pair >= 0 && counts_[pair][opening] < counts_[pair][closing];
  }
  void cutOff(QChar unit) { count(unit, -1); }

private:
  static constexpr int opening = 0;
  static constexpr int closing = 1;
  static constexpr char16_t pairs[3][2] = {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}};

  static int pairOf(QChar unit, int side) {
    for (int pair = 0; pair < 3; ++pair)
      if (unit == pairs[pair][side])
        return pair;
    return -1;
  }
  void count(QChar unit, int by) {
    for (const int side : {opening, closing})
      if (const int pair = pairOf(unit, side); pair >= 0)
        counts_[pair][side] += by;
  }

  qsizetype counts_[3][2] = {};
};

} // namespace

namespace TranscriptLinkDetector {

QList<Link> links(const QString &text) {
  QList<Link> result;
  QRegularExpressionMatchIterator it = transcriptLinkPattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    QStringView link = QStringView(text).sliced(match.capturedStart(), match.capturedLength());
    TranscriptLinkBrackets brackets(link);
    while (!link.isEmpty() && (transcriptLinkTrailingPunctuation(link.back()) ||
                               brackets.isUnbalancedClose(link.back()))) {
      brackets.cutOff(link.back());
      link.chop(1);
    }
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
