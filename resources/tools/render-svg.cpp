// Renders one SVG file into a square PNG of the given pixel size:
//   render-svg <in.svg> <out.png> <pixels>
// Build: g++ -std=c++20 -fPIC render-svg.cpp -o render-svg $(pkg-config --cflags --libs Qt6Svg Qt6Gui)
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: render-svg <in.svg> <out.png> <pixels>\n");
    return 2;
  }
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "render-svg: %s is not a readable SVG\n", argv[1]);
    return 1;
  }
  const int pixels = QByteArray(argv[3]).toInt();
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
