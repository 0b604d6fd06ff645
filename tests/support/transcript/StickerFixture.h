#pragma once

#include <QByteArray>

// Animated stickers for tests: a Lottie animation and the gzip framing Telegram's stickers
// come in.
namespace stickerfixture {

// data in gzip framing (empty when zlib fails).
QByteArray gzip(const QByteArray &data);

// A 100 × 100 animation of one red square sliding right over 30 frames at 30 per second.
extern const QByteArray lottie;

} // namespace stickerfixture
