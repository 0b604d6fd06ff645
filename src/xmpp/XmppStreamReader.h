#pragma once

#include "xmpp/XmlElement.h"

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

// Why a stream can be read no further: an XMPP stream-error condition and a line for the log.
struct XmppReaderError {
  QString condition;
  QString text;

  bool operator==(const XmppReaderError &) const = default;
};

// Reads the bytes of one incoming XMPP stream, in whatever pieces they arrive, into one
// element tree per top-level element under <stream:stream>. Only the restricted XML a stream
// may carry is accepted: no DTD, no entities beyond the predefined five, no comments and no
// processing instructions. Elements nested deeper than kMaxStanzaDepth are left out of the
// stanza. A stanza the reader refuses while the stream around it is still XML
// (larger than kMaxStanzaBytes, a namespace prefix never
// declared, a comment or processing instruction inside it) is skipped whole and reported by
// onStanzaSkipped; the stream reads on after it. What leaves the stream unreadable (bytes that
// are not well-formed XML, a document type declaration, a single tag larger than
// kMaxStanzaBytes, or a stanza deeper than the XML parser follows at all) ends it.
//
// The callbacks run after the parser has finished with the bytes at hand, so each may call
// reset() or destroy the reader. After onError nothing more is read until reset().
class XmppStreamReader {
public:
  // Sized for what servers and peers send: a roster of tens of thousands of contacts, a vCard
  // or an avatar of a few MiB (base64 in the stanza); below libxml2's own cap on one token
  // (10,000,000 bytes), so that a tag that never ends is ours to refuse.
  static constexpr qsizetype kMaxStanzaBytes = 8 * 1024 * 1024;
  // The stanza itself is at depth 1, its children at 2, and so on. What lies deeper is left out
  // and the stanza kept: a message keeps its body.
  static constexpr int kMaxStanzaDepth = 32;

  XmppStreamReader();
  ~XmppStreamReader();
  XmppStreamReader(const XmppStreamReader &) = delete;
  XmppStreamReader &operator=(const XmppStreamReader &) = delete;

  void feed(QByteArrayView bytes);
  // Forgets the stream read so far: the next bytes begin a new stream (after STARTTLS or a
  // successful SASL exchange).
  void reset();

  // The <stream:stream> element: its name, namespace and attributes, no children. Its
  // namespace declarations are among the attributes ("xmlns", "xmlns:stream"), so the
  // stream's content namespace can be checked.
  std::function<void(const XmlElement &header)> onStreamOpened;
  std::function<void(const XmlElement &stanza)> onStanza;
  std::function<void()> onStreamClosed;
  // A top-level element was read past and dropped; why, as a condition and a line for the log,
  // and its own tag (name and attributes, nothing it held; empty when the tag itself was not
  // readable).
  std::function<void(const XmppReaderError &why, const XmlElement &stanza)> onStanzaSkipped;
  std::function<void(const XmppReaderError &error)> onError;

private:
  struct Parser;
  std::unique_ptr<Parser> m_parser;
};
