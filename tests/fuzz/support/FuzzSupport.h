#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

// What the fuzz targets share: the application object the readers expect, a scratch folder of
// the process's own, and the cutting of one input into the files or messages a target needs.
namespace fuzzsupport {

// Separates the pieces of an input that stands for several files or messages.
inline constexpr char pieceSeparator = '\0';

// What a target sets up once, after the application object exists (LLVMFuzzerInitialize, which
// the support defines for every target, makes it offscreen and calls this). Targets without
// such work leave it out.
void prepareTarget() __attribute__((weak));

// A folder that lasts as long as the process: on tmpfs where there is one, so that targets that
// write their input to files are not held up by the disk.
QString scratchFolder();

// Writes bytes to path, making its folders; aborts when it cannot (the target would test nothing).
void writeFile(const QString &path, QByteArrayView bytes);

inline QByteArrayView bytes(const uint8_t *data, size_t size) {
  return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input cut at pieceSeparator into exactly `count` pieces: missing ones are empty, and the
// last one keeps any further separators.
QList<QByteArray> pieces(QByteArrayView input, qsizetype count);

// Stops the run with a message when a property the reader promises does not hold; libFuzzer
// keeps the input.
[[noreturn]] void fail(const char *what, const QString &detail = {});

} // namespace fuzzsupport
