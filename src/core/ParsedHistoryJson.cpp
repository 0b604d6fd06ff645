#include "core/ParsedHistoryJson.h"

#include <malloc.h>
#include <thread>

ParsedHistoryJson::ParsedHistoryJson(const QByteArray &bytes, QJsonParseError *error)
    : parsedAside_(bytes.size() >= parsedAsideFromBytes) {
  if (!parsedAside_) {
    document_ = QJsonDocument::fromJson(bytes, error);
    return;
  }
  std::thread parser([&] { document_ = QJsonDocument::fromJson(bytes, error); });
  parser.join();
}

ParsedHistoryJson::~ParsedHistoryJson() {
  if (!parsedAside_)
    return;
  document_ = QJsonDocument();
  // The document's blocks were freed one by one, none large enough for the allocator to give
  // the emptied heap back by itself.
  malloc_trim(0);
}
