#include "platform/DataPieces.h"

#include <QRandomGenerator>
#include <future>
#include <gtest/gtest.h>

namespace {

// Pieces as a history holds them: JSON that compresses well, bytes that do not, the smallest.
QByteArrayList samplePieces() {
  QByteArray json;
  for (int i = 0; i < 3000; ++i)
    json += QByteArrayLiteral(R"({"id":")") + QByteArray::number(i) +
            QByteArrayLiteral(R"(","text":"hello there","sender":"nick)") +
            QByteArray::number(i % 17) + "\"},";
  QByteArray noise(200 * 1024, Qt::Uninitialized);
  QRandomGenerator generator(7);
  generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
  return {QByteArrayLiteral("x"), json, noise, QByteArrayLiteral(R"({"id":"1"})"), json.left(900)};
}

} // namespace

// What is stored deflated stays byte for byte what earlier versions stored (qCompress at
// level 1), piece after piece on the same thread and on others, and inflates to the piece.
TEST(DataPieces, DeflatedPiecesAreQCompressFormAndInflateBack) {
  const QByteArrayList pieces = samplePieces();
  const auto check = [&pieces](const QList<DataPieces::Deflated> &deflated) {
    ASSERT_EQ(deflated.size(), pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(deflated[i].bytes, qCompress(pieces[i], 1));
      EXPECT_EQ(deflated[i].size, pieces[i].size());
      EXPECT_EQ(DataPieces::inflate(deflated[i]), pieces[i]);
    }
  };
  check(DataPieces::deflateEach(pieces));
  check(DataPieces::deflateEach(pieces)); // the same thread's stream again
  check(
      std::async(std::launch::async, [&pieces] { return DataPieces::deflateEach(pieces); }).get());

  const DataPieces::Deflated empty = DataPieces::deflate({});
  EXPECT_EQ(empty.bytes, qCompress(QByteArray(), 1));
  EXPECT_EQ(DataPieces::inflate(empty), QByteArray(""));
}
