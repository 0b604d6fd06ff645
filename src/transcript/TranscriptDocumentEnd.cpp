#include "transcript/TranscriptDocumentEnd.h"

#include <QRandomGenerator>

namespace TranscriptDocumentEnd {

namespace {

constexpr int tokenWords = 4;

// The value of the mark that is the document's last element in document order (the deepest of
// last children), or null.
constexpr auto lastMarkExpression =
    "(() => { let last = document.documentElement;"
    " while (last && last.lastElementChild) last = last.lastElementChild;"
    " return last && last.id === 'quorvex-document-end' ? last.getAttribute('data-end') : null;"
    " })()";

} // namespace

QString newToken() {
  QString token;
  for (int word = 0; word < tokenWords; ++word)
    token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
  return token;
}

QString marked(const QString &html, const QString &token) {
  return html +
         QStringLiteral("\n<i id=\"quorvex-document-end\" data-end=\"%1\" hidden></i>").arg(token);
}

const char *watchScript() {
  static const QByteArray script =
      QByteArray("document.addEventListener('DOMContentLoaded', () => {"
                 " window.quorvexDocumentEnd = ") +
      lastMarkExpression + "; }, {capture: true, once: true});";
  return script.constData();
}

QString wholeCheck(const QString &token) {
  // The page's scripts may change the document once its parse ended: what the parse left is
  // what counts. Where the watch saw no end of the parse, the document as it stands.
  return QStringLiteral("if ((window.quorvexDocumentEnd ?? %1) !== '%2') throw 0;")
      .arg(QLatin1String(lastMarkExpression), token);
}

} // namespace TranscriptDocumentEnd
