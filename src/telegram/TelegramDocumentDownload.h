#pragma once

// A document fetch the user is waiting for, keyed by its media key. Its members belong to the
// document fetch, which is not built yet.
struct DocumentDownload {
  bool operator==(const DocumentDownload &) const = default;
};
