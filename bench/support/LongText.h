#pragma once

// The long texts the benchmarks paste and receive.
#include <QString>
#include <QStringList>

namespace benchtext {

// Text as pasted logs and articles hold it: the words in a mixed order, lines of about
// lineWidth characters, cut at length.
inline QString wordLines(const QStringList &words, qsizetype length, int lineWidth, int seed = 0) {
  QString text;
  text.reserve(length + 100);
  int word = seed;
  int column = 0;
  while (text.size() < length) {
    const QString &next = words[(word * 7 + word / 13) % words.size()];
    ++word;
    text += next;
    column += int(next.size()) + 1;
    if (column > lineWidth + word % 20) {
      text += u'\n';
      column = 0;
    } else {
      text += u' ';
    }
  }
  text.truncate(length);
  return text;
}

} // namespace benchtext
