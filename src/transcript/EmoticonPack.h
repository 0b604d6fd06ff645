#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// One installed emoticon pack: its images by alias, each image already encoded as a data URL
// so that transcripts can inline it without touching the disk.
struct EmoticonPack {
  // One image with every alias that stands for it.
  struct Item {
    QUrl image;
    QStringList aliases; // shortest first, never empty
    bool operator==(const Item &) const = default;
  };

  QString id;                   // the folder's name, extension included
  QString name;                 // the folder's name without its last extension
  QMap<QString, QUrl> images;   // alias → image file
  QMap<QUrl, QString> dataURLs; // image file → "data:image/…;base64,…"

  // One item per distinct image; aliases by length in characters, then code points; items by
  // their first alias in file-manager order.
  QList<Item> items() const;

  bool operator==(const EmoticonPack &) const = default;
};

// Why a pack could not be read or deleted: one of the fixed sentences below, or the system's
// own description of a file that could not be read.
struct EmoticonPackError {
  static constexpr auto invalidPropertyList = "Missing or invalid Emoticons.plist.";
  static constexpr auto noUsableImages = "This pack contains no usable emoticon images.";
  static constexpr auto imageTooLarge = "An emoticon image is too large.";
  static constexpr auto notAnInstalledPack = "Choose an installed custom pack to delete.";
  static constexpr auto invalidLocation = "Invalid pack location.";
  // Installing a pack from a folder or a zip archive.
  static constexpr auto notAPack = "Choose a .QuorvexEmojis pack.";
  static constexpr auto archiveTooLarge = "The pack archive is too large.";
  static constexpr auto invalidArchive = "Invalid pack archive.";
  static constexpr auto archiveSizeOrLinks = "The archive is too large or contains symbolic links.";
  static constexpr auto archiveUnopenable = "The archive couldn\u2019t be opened.";
  static constexpr auto unpackedTooLarge = "The unpacked pack is too large.";

  QString message;

  QString text() const { return message; }
  bool operator==(const EmoticonPackError &) const = default;
};

struct EmoticonPackReadResult {
  std::optional<EmoticonPack> pack;
  std::optional<EmoticonPackError> error;
};
