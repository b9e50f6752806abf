// The blank picture drawn icons start from: its pixel size and density,
// where a drawing in logical pixels lands, the transparent ground and the
// antialiased edges.
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "widgets/icon_picture.h"

using namespace ordavo;

class IconPictureTest : public QObject {
  Q_OBJECT
 private slots:
  void sizeAndDensity_data();
  void sizeAndDensity();
  void drawsInLogicalPixelsOnClearGround();
  void edgesAreSmoothed();
};

void IconPictureTest::sizeAndDensity_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<qreal>("dpr");
  QTest::addColumn<int>("pixels");
  QTest::newRow("sharp default") << 24 << 2.0 << 48;
  QTest::newRow("rail, one to one") << 48 << 1.0 << 48;
  QTest::newRow("odd size") << 13 << 2.0 << 26;
}

void IconPictureTest::sizeAndDensity() {
  QFETCH(int, size);
  QFETCH(qreal, dpr);
  QFETCH(int, pixels);
  const QPixmap pm = iconPicture(size, [](QPainter&) {}, dpr);
  QCOMPARE(pm.size(), QSize(pixels, pixels));
  QCOMPARE(pm.devicePixelRatio(), dpr);
  QCOMPARE(pm.deviceIndependentSize().toSize(), QSize(size, size));
  const QImage image = pm.toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) QCOMPARE(qAlpha(image.pixel(x, y)), 0);
}

void IconPictureTest::drawsInLogicalPixelsOnClearGround() {
  // The left half of a 20-point picture filled: at twice the density that is
  // the left 20 of 40 device pixels, and the rest stays clear.
  const QPixmap pm = iconPicture(20, [](QPainter& p) { p.fillRect(QRectF(0, 0, 10, 20), Qt::red); });
  const QImage image = pm.toImage();
  QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
  QCOMPARE(image.pixel(19, 39), qRgb(255, 0, 0));
  QCOMPARE(qAlpha(image.pixel(20, 0)), 0);
  QCOMPARE(qAlpha(image.pixel(39, 39)), 0);
}

void IconPictureTest::edgesAreSmoothed() {
  const QPixmap pm = iconPicture(24, [](QPainter& p) {
    p.setPen(QPen(Qt::black, 2.0));
    p.drawLine(QPointF(2, 3), QPointF(21, 20));
  });
  const QImage image = pm.toImage();
  bool partial = false;
  for (int y = 0; y < image.height() && !partial; ++y)
    for (int x = 0; x < image.width() && !partial; ++x) {
      const int a = qAlpha(image.pixel(x, y));
      partial = a > 0 && a < 255;
    }
  QVERIFY2(partial, "a slanted line has half-covered pixels when drawn antialiased");
}

QTEST_MAIN(IconPictureTest)
#include "icon_picture_test.moc"
