/*
 * Keeps names in a tree read from their last character, so names with a common ending share a
 * path. Insertion adds missing nodes, removal only unmarks the end node, and a lookup follows one
 * path.
 */
#include "irc/IRCNameSuffixes.h"

void IRCNameSuffixes::insert(QStringView name) {
  Node node = 0;
  for (qsizetype i = name.size() - 1; i >= 0; --i) {
    const quint64 key = edge(node, name[i]);
    auto next = edges_.find(key);
    if (next == edges_.end())
      next = edges_.insert(key, nodes_++);
    node = *next;
  }
  ends_.insert(node);
}

void IRCNameSuffixes::remove(QStringView name) {
  Node node = 0;
  for (qsizetype i = name.size() - 1; i >= 0; --i) {
    const auto next = edges_.constFind(edge(node, name[i]));
    if (next == edges_.cend())
      return;
    node = *next;
  }
  ends_.remove(node);
}

void IRCNameSuffixes::clear() {
  edges_.clear();
  ends_.clear();
  nodes_ = 1;
}

QList<qsizetype> IRCNameSuffixes::endingsOf(QStringView text) const {
  QList<qsizetype> starts;
  Node node = 0;
  if (ends_.contains(node))
    starts.append(text.size());
  // With "#a" stored, "@+#a" matches "a" at 3 and "#" at 2, giving 2; the walk stops at "+", which
  // has no edge.
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    const auto next = edges_.constFind(edge(node, text[i]));
    if (next == edges_.cend())
      break;
    node = *next;
    if (ends_.contains(node))
      starts.append(i);
  }
  return starts;
}
