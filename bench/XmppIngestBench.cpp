// How fast a received XMPP stream is taken in: 100,000 mixed stanzas (chat messages with bodies,
// presences with status, roster pushes) arriving in 4 KiB reads, through XmppStreamReader, beside
// a bare libxml2 push parse of the same bytes with empty SAX handlers (the ceiling).
//
// Goal: the reader reaches at least half the ceiling's stanzas per second.
#include "xmpp/XmppStreamReader.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

namespace {

constexpr int kIngestStanzas = 100000;
constexpr qsizetype kIngestReadSize = 4096;

QByteArray ingestSentence(QRandomGenerator &random) {
  static const char *words[] = {
      "the",   "server", "is",          "back",  "anyone", "seen",
      "that",  "link",   "works",       "fine",  "now",    "thanks",
      "build", "green",  "caf\xc3\xa9", "&amp;", "&lt;3",  "\xf0\x9f\x99\x82"};
  QByteArray text;
  const int length = 3 + int(random.bounded(14));
  for (int i = 0; i < length; ++i) {
    if (i)
      text += ' ';
    text += words[random.bounded(int(std::size(words)))];
  }
  return text;
}

QByteArray ingestContact(QRandomGenerator &random) {
  return "user" + QByteArray::number(random.bounded(500)) + "@example.org";
}

QByteArray ingestStream() {
  QRandomGenerator random(20261214);
  QByteArray out = "<?xml version='1.0'?><stream:stream from='example.org' id='bench' "
                   "version='1.0' xml:lang='en' xmlns='jabber:client' "
                   "xmlns:stream='http://etherx.jabber.org/streams'>";
  for (int i = 0; i < kIngestStanzas; ++i) {
    const int kind = int(random.bounded(100));
    const QByteArray id = QByteArray::number(i);
    if (kind < 60) {
      out += "<message from='" + ingestContact(random) +
             "/phone' to='me@example.org/Quorvex-1' "
             "type='chat' id='m" +
             id + "'><body>" + ingestSentence(random) + "</body>";
      if (kind < 20)
        out += "<active xmlns='http://jabber.org/protocol/chatstates'/>";
      out += "</message>";
    } else if (kind < 90) {
      static const char *shows[] = {"away", "chat", "dnd", "xa"};
      out += "<presence from='" + ingestContact(random) + "/desktop'><show>" +
             shows[random.bounded(4)] + "</show><status>" + ingestSentence(random) +
             "</status><priority>" + QByteArray::number(random.bounded(10)) +
             "</priority><c xmlns='http://jabber.org/protocol/caps' hash='sha-1' "
             "node='https://client.example' ver='QgayPKawpkPSDYmwT/WM94uAlu0='/></presence>";
    } else {
      out +=
          "<iq type='set' id='push" + id + "'><query xmlns='jabber:iq:roster' ver='v" + id + "'>";
      const int items = 1 + int(random.bounded(4));
      for (int item = 0; item < items; ++item) {
        out += "<item jid='" + ingestContact(random) + "' name='Contact " +
               QByteArray::number(item) + "' subscription='both'><group>Friends</group></item>";
      }
      out += "</query></iq>";
    }
    if (i % 1000 == 999)
      out += ' ';
  }
  out += "</stream:stream>";
  return out;
}

const QByteArray &ingestRecordedStream() {
  static const QByteArray stream = ingestStream();
  return stream;
}

void ingestCountStanza(void *context, const xmlChar *, const xmlChar *, const xmlChar *, int,
                       const xmlChar **, int, int, const xmlChar **) {
  // The least a handler can do: note that it was called.
  ++*static_cast<int *>(context);
}

void bareLibxml2Ceiling(benchmark::State &state) {
  const QByteArray &bytes = ingestRecordedStream();
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = &ingestCountStanza;
  handler.endElementNs = [](void *, const xmlChar *, const xmlChar *, const xmlChar *) {};
  handler.characters = [](void *, const xmlChar *, int) {};
  handler.serror = [](void *, xmlErrorPtr) {};
  for (auto _ : state) {
    int elements = 0;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &elements, nullptr, 0, nullptr);
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    for (qsizetype at = 0; at < bytes.size(); at += kIngestReadSize)
      xmlParseChunk(context, bytes.constData() + at, int(qMin(kIngestReadSize, bytes.size() - at)),
                    0);
    xmlFreeParserCtxt(context);
    benchmark::DoNotOptimize(elements);
  }
  state.counters["stanzas_per_second"] = benchmark::Counter(
      double(kIngestStanzas) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["MB_per_second"] = benchmark::Counter(
      double(bytes.size()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void streamReader(benchmark::State &state) {
  const QByteArray &bytes = ingestRecordedStream();
  for (auto _ : state) {
    XmppStreamReader reader;
    int stanzas = 0;
    bool failed = false;
    reader.onStanza = [&](const XmlElement &stanza) {
      benchmark::DoNotOptimize(stanza.name.size());
      ++stanzas;
    };
    reader.onError = [&](const XmppReaderError &) { failed = true; };
    for (qsizetype at = 0; at < bytes.size(); at += kIngestReadSize)
      reader.feed(QByteArrayView(bytes).sliced(at, qMin(kIngestReadSize, bytes.size() - at)));
    if (failed || stanzas != kIngestStanzas) {
      state.SkipWithError("the reader did not read every stanza");
      return;
    }
  }
  state.counters["stanzas_per_second"] = benchmark::Counter(
      double(kIngestStanzas) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["MB_per_second"] = benchmark::Counter(
      double(bytes.size()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(bareLibxml2Ceiling)->Unit(benchmark::kMillisecond);
BENCHMARK(streamReader)->Unit(benchmark::kMillisecond);
