// The links found in message text from anyone: in text order, never overlapping, inside the
// text, and only of the schemes a transcript may open.
#include "FuzzSupport.h"
#include "transcript/TranscriptLinkDetector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(fuzzsupport::bytes(data, size));
  qsizetype end = 0;
  for (const TranscriptLinkDetector::Link &link : TranscriptLinkDetector::links(text)) {
    if (link.start < end || link.length <= 0 || link.start + link.length > text.size())
      fuzzsupport::fail("a link out of order or outside the text", text);
    end = link.start + link.length;
    const QString scheme = link.url.scheme();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
      fuzzsupport::fail("a link of a scheme the transcript must not open", link.url.toString());
  }
  return 0;
}
