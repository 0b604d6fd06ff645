#pragma once

#include <QJsonObject>
#include <QString>

// A TDLib "sticker" (still, webp) whose picture is the given file: complete when the path is
// set, not yet downloaded when it is empty. Its file id is the sticker id plus 1000.
inline QJsonObject stickerObject(qint64 id, const QString &emoji, const QString &path) {
  const bool complete = !path.isEmpty();
  const QJsonObject file{
      {"@type", "file"},
      {"id", id + 1000},
      {"size", 100},
      {"expected_size", 100},
      {"local",
       QJsonObject{{"@type", "localFile"}, {"path", path}, {"is_downloading_completed", complete}}},
  };
  return {{"@type", "sticker"},
          {"id", QString::number(id)},
          {"set_id", "1"},
          {"width", 512},
          {"height", 512},
          {"emoji", emoji},
          {"format", QJsonObject{{"@type", "stickerFormatWebp"}}},
          {"sticker", file}};
}
