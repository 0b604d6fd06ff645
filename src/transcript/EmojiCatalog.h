#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The system emoji the composer's picker offers when no emoticon pack is chosen: seven
// categories, each a title and its emoji in picker order. Fixed data; safe from any thread.
namespace EmojiCatalog {

struct Category {
  QString title;
  // The category's emoji separated by single spaces. One emoji may be several scalars (a
  // variation selector, a zero-width-joiner sequence, a flag's two regional indicators).
  QString emoji;
  bool operator==(const Category &) const = default;
};

inline constexpr qsizetype categoryCount = 7;

const QList<Category> &categories();

// The emoji of one category, each its own text; empty for an index outside the catalog.
QStringList emoji(qsizetype categoryIndex);

} // namespace EmojiCatalog
