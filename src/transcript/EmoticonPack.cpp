#include "transcript/EmoticonPack.h"

#include "transcript/EmoticonText.h"

#include <algorithm>

QList<EmoticonPack::Item> EmoticonPack::items() const {
  QMap<QUrl, QStringList> aliasesByImage;
  for (auto it = images.cbegin(); it != images.cend(); ++it)
    aliasesByImage[it.value()].append(it.key());

  QList<Item> result;
  for (auto it = aliasesByImage.cbegin(); it != aliasesByImage.cend(); ++it) {
    QStringList aliases = it.value();
    std::sort(aliases.begin(), aliases.end(), EmoticonText::shorterFirst);
    result.append({it.key(), aliases});
  }
  std::stable_sort(result.begin(), result.end(), [](const Item &a, const Item &b) {
    return EmoticonText::naturalCompare(a.aliases.first(), b.aliases.first()) < 0;
  });
  return result;
}
