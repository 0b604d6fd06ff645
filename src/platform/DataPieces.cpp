#include "platform/DataPieces.h"

#include <QtEndian>
#include <cstring>
#include <limits>
#include <zlib.h>

namespace {

// The fastest of zlib's levels: a piece is deflated once and kept for a long time, and the
// higher levels take twice as long for a few percent less.
constexpr int deflateLevel = 1;
// qCompress's form: the plain size as a big-endian 32-bit number, then the zlib stream.
constexpr qsizetype sizeHeaderBytes = 4;

// A thread's deflate stream, made once and reset for each piece. zlib's state for a stream is
// about a quarter of a MiB in blocks the allocator may map on their own; made and ended for
// each piece (as qCompress does), mapping, clearing and unmapping it costs many times what
// deflating a small piece does. The stream goes when its thread does.
class ThreadDeflateStream {
public:
  ThreadDeflateStream() { ready_ = deflateInit(&stream_, deflateLevel) == Z_OK; }
  ~ThreadDeflateStream() {
    if (ready_)
      deflateEnd(&stream_);
  }
  ThreadDeflateStream(const ThreadDeflateStream &) = delete;
  ThreadDeflateStream &operator=(const ThreadDeflateStream &) = delete;

  // The bytes in qCompress's form at deflateLevel, the same bytes it makes; nothing when zlib
  // could not (then qCompress is asked).
  std::optional<QByteArray> deflate(QByteArrayView bytes) {
    if (!ready_ || bytes.isEmpty() || bytes.size() > std::numeric_limits<quint32>::max() ||
        deflateReset(&stream_) != Z_OK)
      return std::nullopt;
    const uLong bound = deflateBound(&stream_, uLong(bytes.size()));
    QByteArray deflated(sizeHeaderBytes + qsizetype(bound), Qt::Uninitialized);
    qToBigEndian(quint32(bytes.size()), deflated.data());
    stream_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream_.avail_in = uInt(bytes.size());
    stream_.next_out = reinterpret_cast<Bytef *>(deflated.data() + sizeHeaderBytes);
    stream_.avail_out = uInt(bound);
    const int result = ::deflate(&stream_, Z_FINISH);
    stream_.next_in = nullptr;
    stream_.next_out = nullptr;
    if (result != Z_STREAM_END)
      return std::nullopt;
    deflated.resize(sizeHeaderBytes + qsizetype(stream_.total_out));
    return deflated;
  }

private:
  z_stream stream_{};
  bool ready_ = false;
};

} // namespace

DataPieces::DataPieces(const QByteArrayList &pieces) {
  pieces_.reserve(pieces.size());
  for (const QByteArray &piece : pieces)
    append(piece);
}

DataPieces::DataPieces(std::initializer_list<QByteArray> pieces) {
  pieces_.reserve(qsizetype(pieces.size()));
  for (const QByteArray &piece : pieces)
    append(piece);
}

void DataPieces::append(const QByteArray &piece) {
  pieces_.append(Piece{piece, std::nullopt});
  size_ += piece.size();
}

void DataPieces::append(const Deflated &piece) {
  pieces_.append(Piece{piece.bytes, piece.size});
  size_ += piece.size;
}

qsizetype DataPieces::soleBytes() const {
  if (!pieces_.isDetached())
    return 0;
  qsizetype bytes = 0;
  for (const Piece &piece : pieces_)
    if (piece.bytes.isDetached())
      bytes += piece.bytes.size();
  return bytes;
}

DataPieces::Deflated DataPieces::deflate(QByteArrayView bytes) {
  thread_local ThreadDeflateStream stream;
  QByteArray deflated = stream.deflate(bytes).value_or(QByteArray());
  if (deflated.isNull())
    deflated = qCompress(reinterpret_cast<const uchar *>(bytes.data()), bytes.size(), deflateLevel);
  // Made in room for the worst case, which it keeps otherwise: as much as the plain bytes.
  deflated.squeeze();
  return Deflated{deflated, bytes.size()};
}

QList<DataPieces::Deflated> DataPieces::deflateEach(const QByteArrayList &pieces) {
  QList<Deflated> deflated;
  deflated.reserve(pieces.size());
  for (const QByteArray &piece : pieces)
    deflated.append(deflate(piece));
  return deflated;
}

std::optional<QByteArray> DataPieces::inflate(const Deflated &piece) {
  QByteArray bytes = qUncompress(piece.bytes);
  if (bytes.size() != piece.size)
    return std::nullopt;
  return bytes;
}

bool DataPieces::forEach(const std::function<bool(QByteArrayView)> &take) const {
  for (const Piece &piece : pieces_) {
    if (!piece.deflatedSize) {
      if (!take(piece.bytes))
        return false;
      continue;
    }
    const std::optional<QByteArray> bytes = inflate({piece.bytes, *piece.deflatedSize});
    if (!bytes || !take(*bytes))
      return false;
  }
  return true;
}

std::optional<QByteArray> DataPieces::join() const {
  if (pieces_.size() == 1 && !pieces_.constFirst().deflatedSize)
    return pieces_.constFirst().bytes;
  QByteArray joined;
  joined.reserve(size_);
  if (!forEach([&joined](QByteArrayView bytes) {
        joined.append(bytes);
        return true;
      }))
    return std::nullopt;
  return joined;
}

bool DataPieces::sameJoined(const DataPieces &other) const {
  if (size_ != other.size_)
    return false;
  // The plain bytes of one side's current piece; a deflated one is inflated once.
  struct Cursor {
    const QList<Piece> &pieces;
    qsizetype index = 0;
    qsizetype at = 0; // how far into the piece
    QByteArray inflated;
    std::optional<QByteArrayView> view() {
      const Piece &piece = pieces[index];
      if (!piece.deflatedSize)
        return QByteArrayView(piece.bytes);
      if (inflated.isNull()) {
        std::optional<QByteArray> bytes = inflate({piece.bytes, *piece.deflatedSize});
        if (!bytes)
          return std::nullopt;
        inflated = std::move(*bytes);
      }
      return QByteArrayView(inflated);
    }
    void advance(qsizetype length) {
      at += length;
      if (at == pieces[index].size()) {
        ++index;
        at = 0;
        inflated = QByteArray();
      }
    }
    bool done() const { return index == pieces.size(); }
  };
  Cursor a{pieces_, 0, 0, {}}, b{other.pieces_, 0, 0, {}};
  while (!a.done() && !b.done()) {
    const Piece &left = pieces_[a.index], &right = other.pieces_[b.index];
    if (a.at == 0 && b.at == 0 && left.deflatedSize == right.deflatedSize &&
        left.bytes.size() == right.bytes.size() &&
        left.bytes.constData() == right.bytes.constData()) {
      a.advance(left.size());
      b.advance(right.size());
      continue;
    }
    const std::optional<QByteArrayView> leftBytes = a.view(), rightBytes = b.view();
    if (!leftBytes || !rightBytes)
      return false;
    const qsizetype length = std::min(leftBytes->size() - a.at, rightBytes->size() - b.at);
    if (std::memcmp(leftBytes->data() + a.at, rightBytes->data() + b.at, size_t(length)) != 0)
      return false;
    a.advance(length);
    b.advance(length);
  }
  return true;
}
