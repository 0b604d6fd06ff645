#pragma once

#include "xmpp/XmlElement.h"
#include "xmpp/XmppStanzaWriter.h"
#include "xmpp/XmppStreamReader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdio>
#include <ostream>
#include <unistd.h>

// Everything a reader announced, in order, as one comparable value.
struct XmppReaderLog {
  QList<XmlElement> headers;
  QList<XmlElement> stanzas;
  int closings = 0;
  QList<XmppReaderError> errors;
  QList<XmppReaderError> skipped;
  // The order of all the above: "open", "stanza", "skipped", "close", "error".
  QStringList sequence;

  bool operator==(const XmppReaderLog &) const = default;

  void attach(XmppStreamReader &reader) {
    reader.onStreamOpened = [this](const XmlElement &header) {
      headers.append(header);
      sequence.append(QStringLiteral("open"));
    };
    reader.onStanza = [this](const XmlElement &stanza) {
      stanzas.append(stanza);
      sequence.append(QStringLiteral("stanza"));
    };
    reader.onStreamClosed = [this] {
      ++closings;
      sequence.append(QStringLiteral("close"));
    };
    reader.onStanzaSkipped = [this](const XmppReaderError &why, const XmlElement &) {
      skipped.append(why);
      sequence.append(QStringLiteral("skipped"));
    };
    reader.onError = [this](const XmppReaderError &error) {
      errors.append(error);
      sequence.append(QStringLiteral("error"));
    };
  }
};

inline void PrintTo(const XmlElement &element, std::ostream *out) {
  *out << "{" << element.ns.toStdString() << "}"
       << XmppStanzaWriter::serialize(element, element.ns).toStdString();
}

inline void PrintTo(const XmppReaderError &error, std::ostream *out) {
  *out << error.condition.toStdString() << " (" << error.text.toStdString() << ")";
}

inline void PrintTo(const XmppReaderLog &log, std::ostream *out) {
  *out << "sequence:";
  for (const QString &step : log.sequence)
    *out << ' ' << step.toStdString();
  for (const XmlElement &header : log.headers) {
    *out << "\n  header ";
    PrintTo(header, out);
  }
  for (const XmlElement &stanza : log.stanzas) {
    *out << "\n  stanza ";
    PrintTo(stanza, out);
  }
  for (const XmppReaderError &error : log.errors) {
    *out << "\n  error ";
    PrintTo(error, out);
  }
}

// What the process wrote to standard error while `action` ran.
template <typename Action> QByteArray xmppCapturedStderr(Action action) {
  std::fflush(stderr);
  FILE *capture = std::tmpfile();
  const int saved = ::dup(2);
  ::dup2(::fileno(capture), 2);
  action();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  QByteArray written;
  std::rewind(capture);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, capture)) > 0;)
    written.append(buffer, qsizetype(n));
  std::fclose(capture);
  return written;
}

// Feeds `bytes` to a new reader in pieces of `pieceSize` and returns what it announced.
inline XmppReaderLog xmppReadInPieces(const QByteArray &bytes, qsizetype pieceSize) {
  XmppStreamReader reader;
  XmppReaderLog log;
  log.attach(reader);
  for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
    reader.feed(QByteArrayView(bytes).sliced(at, qMin(pieceSize, bytes.size() - at)));
  return log;
}

inline const QByteArray kXmppTestHeader =
    "<?xml version='1.0'?><stream:stream from='example.org' id='s1' version='1.0' "
    "xml:lang='en' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";
