#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

// A picture file read, scaled and cut to fill a square, away from the event loop: a large photo
// takes the better part of a second to decode. The painting code keeps the square it was last
// given and draws that; it asks again only when the file or the size changes.
class FilledPicture : public QObject {
  Q_OBJECT
public:
  // The most memory a picture may take when decoded.
  static constexpr int allocationLimitMegabytes = 256;

  explicit FilledPicture(QObject *parent = nullptr);
  ~FilledPicture() override;

  // The picture at path scaled and cut to fill a square of side pixels; none when the file is
  // missing or is no picture. Safe on any thread.
  static std::optional<QImage> read(const QString &path, int side);
  // The picture at path no larger than it needs to be to cover a square of side pixels (one
  // smaller than that keeps its size), uncut; a null image when it cannot be read. Formats that
  // can decode at a smaller size (JPEG) do so, the others are scaled after decoding. Safe on any
  // thread.
  static QImage readCovering(const QString &path, int side);

  // Reads the file at path into a square of side pixels; an empty path or one that names no file
  // gives none at once. Each request overtakes the ones before: only the newest one's answer is
  // kept.
  void load(const QString &path, int side);
  // The square of the newest answer; the earlier one while a request is out.
  const std::optional<QImage> &picture() const { return picture_; }
  bool isLoading() const { return loading_; }

signals:
  // The newest request was answered (picture() holds its square).
  void loaded();

private:
  void settle(quint64 request, std::optional<QImage> picture);

  std::optional<QImage> picture_;
  quint64 request_ = 0;
  bool loading_ = false;
};
