/*
 * Provides compressed and plain animation data held in memory, so tests need no files. The gzip
 * function compresses its whole input in one zlib call.
 */
#include "support/transcript/StickerFixture.h"

#include <zlib.h>

namespace stickerfixture {

QByteArray gzip(const QByteArray &data) {
  z_stream stream{};
  // 16 added to the window bits asks for the gzip framing rather than zlib's.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  // deflateBound gives the largest size the result can take, so one deflate call with Z_FINISH has
  // room to end the stream.
  QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  stream.avail_in = uInt(data.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // Cuts the buffer to the bytes written, read before deflateEnd releases the stream.
  out.resize(qsizetype(stream.total_out));
  deflateEnd(&stream);
  return result == Z_STREAM_END ? out : QByteArray();
}

// The 20-wide square is centred at x 20 in frame 0 and x 80 in frame 29, so it stays within 10 to
// 90.
const QByteArray lottie =
    R"({"v":"5.7.0","fr":30,"ip":0,"op":30,"w":100,"h":100,"assets":[],"layers":[{"ty":4,"ind":1,)"
    R"("ip":0,"op":30,"st":0,"sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":1,"k":[)"
    R"({"t":0,"s":[20,50,0],"i":{"x":[0.5],"y":[0.5]},"o":{"x":[0.5],"y":[0.5]}},{"t":29,"s":[80,50,)"
    R"(0]}]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"shapes":[{"ty":"rc","d":1,"p":{)"
    R"("a":0,"k":[0,0]},"s":{"a":0,"k":[20,20]},"r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[1,0,0,)"
    R"(1]},"o":{"a":0,"k":100}}]}]})";

} // namespace stickerfixture
