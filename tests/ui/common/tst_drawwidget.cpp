#include "ui/common/drawwidget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A parent that records the presses that reach it.
class PressRecorder : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Bounding box of the non-transparent pixels.
QRect paintedArea(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestDrawWidget : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tmp;

    // Writes solid square images "<prefix>/<N>/<name>.png" for the sizes given.
    QString makeSizedImages(const QString& name, QList<int> sizes)
    {
        for (int n : sizes) {
            QDir().mkpath(tmp.path() + "/sized/" + QString::number(n));
            QImage img(n, n, QImage::Format_ARGB32);
            img.fill(Qt::red);
            img.save(tmp.path() + "/sized/" + QString::number(n) + "/" + name + ".png");
        }
        return tmp.path() + "/sized";
    }

private slots:
    void missingImagePaintsNothing()
    {
        DrawWidget w;
        w.resize(40, 40);
        w.SetImageByResourcePrefix(":/images/sized", "no-such-picture", QIcon::Normal, QIcon::Off);
        QVERIFY(w.GetIcon().isNull());
        QVERIFY(w.GetDrawPixmap(QSize(32, 32)).isNull());
        QVERIFY(paintedArea(render(w)).isNull());
    }

    void bothPrefixFormsNameOneResource()
    {
        DrawWidget a, b;
        a.SetImageByResourcePrefix(":/images/sized", "logo_white", QIcon::Normal, QIcon::Off);
        b.SetImageByResourcePrefix(":images/sized", "logo_white", QIcon::Normal, QIcon::Off);
        QVERIFY(!a.GetIcon().isNull());
        QCOMPARE(a.GetIcon().availableSizes(), b.GetIcon().availableSizes());
        QVERIFY(a.GetIcon().availableSizes().contains(QSize(16, 16)));
        QVERIFY(a.GetIcon().availableSizes().contains(QSize(512, 512)));
    }

    // Widget size, available image sizes -> where the icon is drawn.
    void iconGeometry_data()
    {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("16 centred in 41") << QSize(41, 41) << QList<int>{16} << QRect(12, 12, 16, 16);
        QTest::newRow("32 scaled to 31") << QSize(32, 32) << QList<int>{16, 32, 64} << QRect(0, 0, 31, 31);
        QTest::newRow("wide widget") << QSize(101, 41) << QList<int>{16, 32, 64} << QRect(30, 0, 40, 40);
    }

    void iconGeometry()
    {
        QFETCH(QSize, widget);
        QFETCH(QList<int>, sizes);
        QFETCH(QRect, expected);
        const QString name = QString("solid%1x%2").arg(widget.width()).arg(widget.height());
        const QString prefix = makeSizedImages(name, sizes);
        DrawWidget w;
        w.resize(widget);
        w.SetImageByResourcePrefix(prefix, name, QIcon::Normal, QIcon::Off);
        QCOMPARE(paintedArea(render(w)), expected);
    }

    void pixmapModeDrawRect_data()
    {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QSize>("pixmap");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("wide pixmap") << QSize(53, 53) << QSize(100, 60) << QRect(1, 11, 50, 30);
        QTest::newRow("square in square") << QSize(53, 53) << QSize(10, 10) << QRect(1, 1, 50, 50);
    }

    void pixmapModeDrawRect()
    {
        QFETCH(QSize, widget);
        QFETCH(QSize, pixmap);
        QFETCH(QRect, expected);
        QPixmap source(pixmap);
        source.fill(Qt::blue);
        DrawWidget w(&source, nullptr);
        w.resize(widget);
        w.calculateDrawRect();
        QCOMPARE(w.drawRect().size().toSize(), expected.size());
        QCOMPARE(paintedArea(render(w)), expected);
    }

    void clicksOrPassOn()
    {
        PressRecorder parent;
        auto* w = new DrawWidget(nullptr, &parent);
        parent.resize(100, 100);
        w->setGeometry(10, 10, 40, 40);
        parent.show();
        QSignalSpy clicked(w, &DrawWidget::clicked);

        QTest::mousePress(w, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(parent.presses, 0);

        w->SetIgnoreMouseClicks(true);
        QTest::mousePress(w, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(parent.presses, 1);
    }
};

QTEST_MAIN(TestDrawWidget)
#include "tst_drawwidget.moc"
