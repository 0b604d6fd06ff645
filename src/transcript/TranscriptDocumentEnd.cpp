#include "transcript/TranscriptDocumentEnd.h"

namespace TranscriptDocumentEnd {

QString marked(const QString &html) {
  return html + QLatin1String("\n<i id=\"quorvex-document-end\" hidden></i>");
}

const char *watchScript() {
  return "document.addEventListener('DOMContentLoaded', () => { window.quorvexDocumentWhole ="
         " !!document.getElementById('quorvex-document-end'); }, {capture: true, once: true});";
}

const char *wholeCheck() {
  return "if (window.quorvexDocumentWhole !== true &&"
         " !document.getElementById('quorvex-document-end')) throw 0;";
}

} // namespace TranscriptDocumentEnd
