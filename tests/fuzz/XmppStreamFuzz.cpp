// The XMPP stream reader, fed what a server sends in pieces of random sizes, as TCP may cut it.
// The input's last bytes choose the sizes. A reader that met an error is reset and fed on, as
// the client stream does not, to reach its reset path with a parser in any state.
#include "FuzzSupport.h"
#include "xmpp/XmppStreamReader.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Reads every field of the tree, so that the sanitizers see any that was left dangling.
qsizetype visit(const XmlElement &element, int depth) {
  if (depth > XmppStreamReader::kMaxStanzaDepth + 1)
    fuzzsupport::fail("a stanza deeper than the reader's limit", element.name);
  qsizetype size = element.name.size() + element.ns.size() + element.text.size();
  for (const auto &[name, value] : element.attributes)
    size += name.size() + value.size();
  for (const XmlElement &child : element.children)
    size += visit(child, depth + 1);
  return size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  XmppStreamReader reader;
  bool failed = false;
  qsizetype seen = 0;
  reader.onStreamOpened = [&seen](const XmlElement &header) { seen += visit(header, 0); };
  reader.onStanza = [&seen](const XmlElement &stanza) { seen += visit(stanza, 1); };
  reader.onStreamClosed = [] {};
  reader.onStanzaSkipped = [](const XmppReaderError &why, const XmlElement &) {
    if (why.condition.isEmpty())
      fuzzsupport::fail("a skipped stanza without a condition", why.text);
  };
  reader.onError = [&failed](const XmppReaderError &error) {
    if (error.condition.isEmpty())
      fuzzsupport::fail("a reader error without a condition", error.text);
    failed = true;
  };
  while (provider.remaining_bytes() > 0) {
    const size_t chunk = provider.ConsumeIntegralInRange<size_t>(1, 64);
    const std::string bytes = provider.ConsumeBytesAsString(chunk);
    reader.feed(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (failed) {
      reader.reset();
      failed = false;
    }
  }
  return 0;
}
