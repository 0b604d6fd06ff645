#pragma once

#include <QString>

// Why a document could not be fetched for saving. Its only case carries the sentence the user
// reads, unchanged, after "Could not save attachment: ".
struct DocumentSaveError {
  QString message;

  QString text() const { return message; }
  bool operator==(const DocumentSaveError &) const = default;
};
