#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

// The parsed JSON of a stored history (the IRC and Jabber histories: tens of megabytes for a
// long-used account), as QJsonDocument::fromJson gives it.
//
// A large history is parsed on a short-lived thread of its own, waited for: the document is a
// million small blocks, which the allocator then takes from that thread's heap and not from the
// main one. The records the caller decodes from it on the main thread then come one after the
// other in the main heap instead of filling the document's gaps there, and when the parsed
// history goes, its heap is handed back to the system. Parsed in the main heap, the document
// left some 40 MB of gaps between the decoded records that the process kept for its lifetime.
class ParsedHistoryJson {
public:
  // From this size on, a history is parsed aside.
  static constexpr qsizetype parsedAsideFromBytes = 256 * 1024;

  ParsedHistoryJson(const QByteArray &bytes, QJsonParseError *error);
  ~ParsedHistoryJson();
  ParsedHistoryJson(const ParsedHistoryJson &) = delete;
  ParsedHistoryJson &operator=(const ParsedHistoryJson &) = delete;

  const QJsonDocument &document() const { return document_; }

private:
  // Above the blocks freed with small ones' speed, below those mapped on their own.
  static constexpr size_t topOfHeapBytes = 4096;

  QJsonDocument document_;
  bool parsedAside_ = false;
  void *topOfHeap_ = nullptr; // taken on the parser's thread after the document
};
