#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>

class EmoticonPackManager;

// Turns the emoticon shortcuts typed in message text (":)", "<3", "(y)") into system emoji or
// into the images of the chosen emoticon pack, following the manager's choice: a pack's images
// (and system emoji where the pack has none), plain text, or system emoji. Shortcuts only count
// when no letter, digit or underscore touches them, and never inside links or code spans.
// Keeps no state between calls.
namespace SmileyRenderer {

// A piece of rendered text: plain text, or a pack image standing for the original text.
struct Segment {
  enum class Kind { text, image };
  Kind kind = Kind::text;
  QString text;     // the text of a text segment
  QUrl image;       // the image file of an image segment
  QString original; // what an image segment stands for

  static Segment textSegment(const QString &text) { return {Kind::text, text, {}, {}}; }
  static Segment imageSegment(const QUrl &image, const QString &original) {
    return {Kind::image, {}, image, original};
  }
  bool operator==(const Segment &) const = default;
};

using Escape = std::function<QString(const QString &)>;

// The 66 shortcuts with their emoji, matched case-sensitively.
const QList<std::pair<QString, QString>> &aliases();

// Pieces for a one-line preview.
QList<Segment> segments(const QString &text, const EmoticonPackManager &manager);

// HTML for the transcript: text goes through escape; pack images are inlined as data URLs.
QString html(const QString &text, const EmoticonPackManager &manager, const Escape &escape);

} // namespace SmileyRenderer
