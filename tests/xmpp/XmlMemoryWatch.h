#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

// Counts the blocks libxml2 allocates while the watch lives and has not freed yet, so that a test
// sees what a reader leaves behind. libxml2 is initialised first: what it keeps for the whole
// process is not counted. Blocks come from malloc as before, so they may be freed after the watch
// is gone, and blocks from before it may be freed while it watches.
class XmlMemoryWatch {
public:
  XmlMemoryWatch() {
    xmlInitParser();
    xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
    blocks().live.clear();
    xmlMemSetup(&watchFree, &watchMalloc, &watchRealloc, &watchStrdup);
  }
  ~XmlMemoryWatch() { xmlMemSetup(free_, malloc_, realloc_, strdup_); }
  XmlMemoryWatch(const XmlMemoryWatch &) = delete;
  XmlMemoryWatch &operator=(const XmlMemoryWatch &) = delete;

  // libxml2 keeps the texts of the thread's last error until the next one: those go first.
  size_t outstanding() const {
    xmlResetLastError();
    const std::lock_guard lock(blocks().mutex);
    return blocks().live.size();
  }

private:
  struct Blocks {
    std::mutex mutex;
    std::unordered_set<void *> live;
  };
  static Blocks &blocks() {
    static Blocks instance;
    return instance;
  }
  static void *remember(void *block) {
    if (block != nullptr) {
      const std::lock_guard lock(blocks().mutex);
      blocks().live.insert(block);
    }
    return block;
  }
  static void forget(void *block) {
    const std::lock_guard lock(blocks().mutex);
    blocks().live.erase(block);
  }
  static void *watchMalloc(size_t size) { return remember(std::malloc(size)); }
  static void *watchRealloc(void *block, size_t size) {
    // Forgotten first: the block is not to be read once realloc has had it.
    if (block != nullptr)
      forget(block);
    void *moved = std::realloc(block, size);
    // A refused realloc leaves the block as it was.
    if (moved == nullptr && size != 0)
      remember(block);
    return remember(moved);
  }
  static void watchFree(void *block) {
    forget(block);
    std::free(block);
  }
  static char *watchStrdup(const char *text) { return static_cast<char *>(remember(strdup(text))); }

  xmlFreeFunc free_ = nullptr;
  xmlMallocFunc malloc_ = nullptr;
  xmlReallocFunc realloc_ = nullptr;
  xmlStrdupFunc strdup_ = nullptr;
};
