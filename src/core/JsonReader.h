#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <optional>

// Reads JSON text (UTF-8) value by value in the order it is written, without building a
// document: a stored history goes straight into its records, without the million small blocks
// of a parsed document on the way.
//
// The grammar is JSON's, with one leniency of the documents the app has always read: control
// characters may stand unescaped in strings. Strings must be valid UTF-8; "\u" escapes may
// name unpaired surrogates, kept as they are. Nesting is capped at `maxDepth`. The first error
// stops the reader: every later call fails, and error() tells what was found where.
//
// The caller walks the document as it expects it: enterObject() then nextMember() until it
// returns false, reading or skipping each member's value; likewise enterArray() and
// nextElement(). A call that finds another type than the one it reads fails the reader.
class JsonReader {
public:
  static constexpr int maxDepth = 1024;

  // A string as written between its quotes, checked. Plain when it holds neither an escape
  // nor a byte beyond ASCII: its bytes are then its characters.
  struct String {
    QByteArrayView raw;
    bool plain = false;
  };

  enum class Type { none, object, array, string, number, boolean, null };

  explicit JsonReader(QByteArrayView json);

  // The type of the value that comes next, by its first character; none where no value starts
  // and after an error. Whether the value is well formed shows only when it is read.
  Type peek();

  bool enterObject();
  // The next member's name; false after the object's last member (and at an error).
  bool nextMember(String *name);
  bool enterArray();
  // True when another element follows; false after the array's last one (and at an error).
  bool nextElement();

  std::optional<String> string();
  std::optional<double> number();
  std::optional<bool> boolean();
  // True for null, false (without failing) for any other value, which is left to be read.
  bool null();
  // Passes over the next value, whatever it is.
  bool skip();
  // True when nothing but whitespace follows what was read.
  bool finish();

  // The text of a string this reader returned.
  static QString text(const String &string);
  static bool equals(const String &string, QLatin1StringView text);

  bool failed() const { return failed_; }
  QString error() const { return error_; }
  // Fails the reader for what the caller found in the value it just read, unless it failed
  // already.
  void fail(const QString &what);

private:
  bool expectValue(const char *what);
  void failAt(qsizetype at, const char *what);
  void skipWhitespace();
  bool enter(char open, const char *what);
  bool next(char close);
  bool literal(QLatin1StringView word);

  const char *begin_;
  const char *at_;
  const char *end_;
  int depth_ = 0;
  bool opened_ = false; // right after a '{' or '[': no comma before the first member or element
  bool failed_ = false;
  QString error_;
};
