#include "transcript/InstalledStylePolicy.h"

#include "platform/MediaScheme.h"

#include <QStringView>

namespace {

constexpr auto policyCommentStart = "<!--";
constexpr auto policyCommentEnd = "-->";
constexpr auto policyDoctype = "<!doctype";
constexpr char16_t policyByteOrderMark = 0xFEFF;

// Where the parser is past the leading spaces, comments and document type declaration, which
// decide the document's mode and are none of the style's elements.
qsizetype policyInsertionPoint(QStringView document) {
  qsizetype at = 0;
  const auto skipSpaces = [&] {
    while (at < document.size() &&
           (document.at(at).isSpace() || document.at(at) == QChar(policyByteOrderMark)))
      ++at;
  };
  for (;;) {
    skipSpaces();
    if (!document.sliced(at).startsWith(QLatin1String(policyCommentStart)))
      break;
    const qsizetype end = document.indexOf(QLatin1String(policyCommentEnd),
                                           at + qsizetype(qstrlen(policyCommentStart)));
    if (end < 0)
      return 0;
    at = end + qsizetype(qstrlen(policyCommentEnd));
  }
  if (!document.sliced(at).startsWith(QLatin1String(policyDoctype), Qt::CaseInsensitive))
    return 0;
  // A declaration ends at its first '>', quoted identifiers and all, as the parser reads it.
  const qsizetype end = document.indexOf(u'>', at);
  return end < 0 ? 0 : end + 1;
}

} // namespace

namespace InstalledStylePolicy {

QString contentSecurityPolicy() {
  const QString served = QLatin1String(MediaScheme::name) + u':';
  return QStringLiteral("worker-src 'none'; connect-src 'none'; object-src 'none'; "
                        "form-action 'none'; frame-src ") +
         served + QStringLiteral(" data:");
}

QString withPolicy(const QString &document) {
  const QString meta = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                       contentSecurityPolicy() + QStringLiteral("\">");
  QString written = document;
  return written.insert(policyInsertionPoint(document), meta);
}

} // namespace InstalledStylePolicy
