#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Finds the links written out in message text. Only http, https and mailto links count: a
// link the transcript makes clickable must not lead anywhere else (a local file, a script, an
// application's own scheme).
namespace TranscriptLinkDetector {

struct Link {
  qsizetype start = 0;  // UTF-16 code units
  qsizetype length = 0; // UTF-16 code units
  QUrl url;
  bool operator==(const Link &) const = default;
};

// In text order; never overlapping.
QList<Link> links(const QString &text);

} // namespace TranscriptLinkDetector
