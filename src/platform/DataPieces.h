#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <functional>
#include <optional>

// The bytes of one data value in pieces that share their buffers with whoever made them, joined
// only where the joined bytes are needed (a file, a comparison, a reader of the value). A piece
// may be held deflated: a history keeps the parts of its encoding that seldom change that way,
// and they are inflated one at a time, on the writer's thread, as the file is written.
class DataPieces {
public:
  // A deflated piece: qCompress's form of `size` bytes.
  struct Deflated {
    QByteArray bytes;
    qsizetype size = 0;
    friend bool operator==(const Deflated &, const Deflated &) = default;
  };

  DataPieces() = default;
  DataPieces(const QByteArrayList &pieces); // NOLINT: a list of plain pieces is the usual case
  DataPieces(std::initializer_list<QByteArray> pieces);

  void append(const QByteArray &piece);
  void append(const Deflated &piece);
  void reserve(qsizetype pieces) { pieces_.reserve(pieces); }
  bool isEmpty() const { return pieces_.isEmpty(); }
  // Of the joined bytes.
  qsizetype size() const { return size_; }

  // Hands each piece's bytes to `take` in order, a deflated one inflated for the call only;
  // stops at the first call that returns false. False when a call did or a deflated piece
  // could not be inflated.
  bool forEach(const std::function<bool(QByteArrayView)> &take) const;
  // The joined bytes; nothing when a deflated piece could not be inflated.
  std::optional<QByteArray> join() const;
  // Whether both join to the same bytes. Pieces the two share are passed over without
  // reading them, so comparing a history with its next save reads what changed.
  bool sameJoined(const DataPieces &other) const;

  // Equal pieces, piece for piece (the joined bytes may be equal when the pieces are not).
  friend bool operator==(const DataPieces &a, const DataPieces &b) {
    return a.pieces_ == b.pieces_;
  }

  // The bytes of the pieces no one else holds: what letting go of these pieces frees.
  qsizetype soleBytes() const;

  static Deflated deflate(QByteArrayView bytes);
  // Each piece deflated, in order.
  static QList<Deflated> deflateEach(const QByteArrayList &pieces);
  static std::optional<QByteArray> inflate(const Deflated &piece);

private:
  struct Piece {
    QByteArray bytes; // plain, or deflated when `deflatedSize` is set
    std::optional<qsizetype> deflatedSize;
    friend bool operator==(const Piece &, const Piece &) = default;
    qsizetype size() const { return deflatedSize.value_or(bytes.size()); }
  };
  QList<Piece> pieces_;
  qsizetype size_ = 0;
};
