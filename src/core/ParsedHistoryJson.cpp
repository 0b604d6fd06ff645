#include "core/ParsedHistoryJson.h"

#include <cstdlib>
#include <malloc.h>
#include <thread>

ParsedHistoryJson::ParsedHistoryJson(const QByteArray &bytes, QJsonParseError *error)
    : parsedAside_(bytes.size() >= parsedAsideFromBytes) {
  if (!parsedAside_) {
    document_ = QJsonDocument::fromJson(bytes, error);
    return;
  }
  std::thread parser([&] {
    document_ = QJsonDocument::fromJson(bytes, error);
    topOfHeap_ = std::malloc(topOfHeapBytes);
  });
  parser.join();
}

ParsedHistoryJson::~ParsedHistoryJson() {
  if (!parsedAside_)
    return;
  document_ = QJsonDocument();
  // The document's blocks were freed one by one, none large enough for the allocator to give
  // the emptied heap back by itself. The trim merges them and hands back the free pages among
  // the blocks still in use; the top of a thread's heap only shrinks when a block next to it is
  // freed, which the one taken last on the parser's thread is.
  malloc_trim(0);
  std::free(topOfHeap_);
}
