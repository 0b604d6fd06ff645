#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringView>

// A set of names that answers which of them end a given text, at the cost of walking the text
// back from its end once, however many names it holds and however long the text is. The
// session finds the channel behind a status target ("@@+#channel") with it. Names are stored
// as given: callers fold them first.
class IRCNameSuffixes {
public:
  void insert(QStringView name);
  // The name is no longer held; its path stays until clear(), which only costs its memory.
  void remove(QStringView name);
  void clear();

  // Where the stored names that end `text` begin in it, the latest (shortest name) first.
  QList<qsizetype> endingsOf(QStringView text) const;

private:
  using Node = qint64;
  static quint64 edge(Node node, QChar character) {
    return (quint64(node) << 16) | character.unicode();
  }

  // The names read backwards as a tree: a node and a character to the next node. Node 0 is
  // the root; ends_ holds the nodes where a whole name has been read.
  QHash<quint64, Node> edges_;
  QSet<Node> ends_;
  Node nodes_ = 1;
};
