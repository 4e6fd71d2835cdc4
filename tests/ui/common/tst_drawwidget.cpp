/*
 * Tests DrawWidget and LazyIconEngine. Most slots render a widget offscreen into a transparent
 * image and compare the bounding box of its painted pixels with an expected rectangle. Others
 * compare the lazy icon's pixmaps and sizes with those of a QIcon built with addFile, or check
 * which clicks the widget keeps. makeSizedImages writes test pictures into the shared temporary
 * directory and returns the prefix that SetImageByResourcePrefix takes. PressRecorder is a parent
 * widget that shows whether a press was passed on.
 */
#include "ui/common/drawwidget.h"
#include "ui/common/lazyiconengine.h"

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
    // Read directly by clicksOrPassOn to tell whether a press reached the parent.
    int presses = 0;

protected:
    // Qt passes an ignored mouse press on to the parent widget, so this count rises only when the
    // child leaves the press unaccepted.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

QImage render(QWidget& widget)
{
    // Pixels on a new QImage are uninitialised. Filling with transparent makes alpha 0 mean "not
    // painted" for paintedArea.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Only DrawChildren is passed, not DrawWindowBackground, so the widget's background is not
    // painted and only its own drawing shows.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Bounding box of the non-transparent pixels.
QRect paintedArea(const QImage& image)
{
    // Starts as a null QRect, and uniting a null rect with another gives that other rect. An image
    // with no opaque pixel therefore returns a null rect, which missingImagePaintsNothing checks.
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
    // One directory serves all slots and rows, and files stay until the test object is destroyed.
    // Each caller therefore picks a file name of its own.
    QTemporaryDir tmp;

    // Writes solid square images "<prefix>/<N>/<name>.png" for the sizes given.
    QString makeSizedImages(const QString& name, QList<int> sizes)
    {
        // For example, name "x" with sizes {16, 32} writes <tmp>/sized/16/x.png and
        // <tmp>/sized/32/x.png, each a red square of that side.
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
        // An unknown name under an existing prefix gives a null icon, a null pixmap and no painted
        // pixel.
        w.SetImageByResourcePrefix(":/images/sized", "no-such-picture", QIcon::Normal, QIcon::Off);
        QVERIFY(w.GetIcon().isNull());
        QVERIFY(w.GetDrawPixmap(QSize(32, 32)).isNull());
        QVERIFY(paintedArea(render(w)).isNull());
    }

    void bothPrefixFormsNameOneResource()
    {
        DrawWidget a, b;
        a.SetImageByResourcePrefix(":/images/sized", "logo_white", QIcon::Normal, QIcon::Off);
        // ":images/..." and ":/images/..." are both Qt resource paths. The widget must resolve
        // them to the same set of sizes, which runs from 16 to 512.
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
        // The rows fit a square of side min(w, h) - 1 centred in the widget, with smaller pictures
        // not scaled up. For 41x41 the side is 40, and 16 is placed at (40 - 16) / 2 = 12. For
        // 32x32 the 32 picture shrinks to 31. For 101x41 the side is 40, at x = (100 - 40) / 2 =
        // 30.
        QTest::newRow("16 centred in 41") << QSize(41, 41) << QList<int>{16} << QRect(12, 12, 16, 16);
        QTest::newRow("32 scaled to 31") << QSize(32, 32) << QList<int>{16, 32, 64} << QRect(0, 0, 31, 31);
        QTest::newRow("wide widget") << QSize(101, 41) << QList<int>{16, 32, 64} << QRect(30, 0, 40, 40);
    }

    void iconGeometry()
    {
        QFETCH(QSize, widget);
        QFETCH(QList<int>, sizes);
        QFETCH(QRect, expected);
        // The name depends on the widget size so that rows do not reuse each other's files in the
        // shared directory.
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
        // A 53x53 widget gives a 50x50 area at (1, 1). The 100x60 pixmap keeps its aspect ratio
        // and becomes 50x30, centred at y = 1 + (50 - 30) / 2 = 11. A 10x10 pixmap is scaled up to
        // fill all 50x50.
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
        // The first argument is the pixmap to draw and the second the parent, so this builds a
        // pixmap-mode widget with no parent.
        DrawWidget w(&source, nullptr);
        w.resize(widget);
        w.calculateDrawRect();
        // drawRect() returns a QRectF, and only its rounded size is compared here. Its position is
        // checked through the rendered pixels.
        QCOMPARE(w.drawRect().size().toSize(), expected.size());
        QCOMPARE(paintedArea(render(w)), expected);
    }

    // Each size of a multi-size picture is read when it is first shown: a
    // file changed after the icon was made shows as it is then.
    void picturesAreReadWhenShown()
    {
        const QString prefix = makeSizedImages("lazy", {16, 32, 64});
        DrawWidget w;
        w.SetImageByResourcePrefix(prefix, "lazy", QIcon::Normal, QIcon::Off);
        // All three sizes are known as soon as the image is set, from the files found under the
        // prefix, before any picture is read.
        QCOMPARE(w.GetIcon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(64, 64)}));
        QImage blue(32, 32, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        // Overwrites the 32 picture after the icon exists. Only a size read afterwards can show
        // blue, while the untouched 16 file stays red.
        QVERIFY(blue.save(prefix + "/32/lazy.png"));
        // (5, 5) lies inside even the 16-pixel picture.
        QCOMPARE(w.GetDrawPixmap(QSize(32, 32)).toImage().pixelColor(5, 5), QColor(Qt::blue));
        QCOMPARE(w.GetDrawPixmap(QSize(16, 16)).toImage().pixelColor(5, 5), QColor(Qt::red));
    }

    // The pictures chosen and scaled are those of Qt's own engine for files,
    // for every size asked for, in each mode and state.
    void sameChoiceAsQt_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("state");
        // The sizes fall below, between, on, above and far above the three pictures, including one
        // that is not square. 8 sizes × 3 modes × 2 states give 48 rows.
        for (const QSize& size : {QSize(8, 8), QSize(16, 16), QSize(20, 20), QSize(31, 31), QSize(40, 24),
                                  QSize(64, 64), QSize(100, 100), QSize(2000, 2000)}) {
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled}) {
                for (QIcon::State state : {QIcon::Off, QIcon::On}) {
                    QTest::addRow("%dx%d mode %d state %d", size.width(), size.height(), int(mode), int(state))
                        << size << int(mode) << int(state);
                }
            }
        }
    }

    void sameChoiceAsQt()
    {
        QFETCH(QSize, size);
        QFETCH(int, mode);
        QFETCH(int, state);
        // A picture of its own colour per size, wider than high.
        QStringList files;
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
        // Each picture is 4:3 with its own colour, so the pixels show which file was chosen and
        // actualSize shows the aspect scaling.
        const QList<QSize> sizes{QSize(16, 12), QSize(32, 24), QSize(64, 48)};
        for (int i = 0; i < sizes.size(); ++i) {
            QImage image(sizes.at(i), QImage::Format_ARGB32);
            image.fill(colours.at(i));
            files << tmp.path() + QString("/choice%1.png").arg(i);
            QVERIFY(image.save(files.last()));
        }
        QIcon qt;
        for (const QString& file : files)
            qt.addFile(file, QSize(), QIcon::Normal, QIcon::Off);
        const QIcon lazy = LazyIconEngine::fromFiles(files, QIcon::Normal, QIcon::Off);
        const QImage expected = qt.pixmap(size, QIcon::Mode(mode), QIcon::State(state)).toImage();
        const QImage got = lazy.pixmap(size, QIcon::Mode(mode), QIcon::State(state)).toImage();
        QCOMPARE(got.size(), expected.size());
        // Both are converted to one format so that the comparison is of pixels alone.
        QCOMPARE(got.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(lazy.actualSize(size, QIcon::Mode(mode), QIcon::State(state)),
                 qt.actualSize(size, QIcon::Mode(mode), QIcon::State(state)));
        QVERIFY(!lazy.isNull());
        // A list naming only a missing file gives a null icon. The mode and state arguments are
        // left to their defaults.
        QVERIFY(LazyIconEngine::fromFiles({tmp.path() + "/none.png"}).isNull());
    }

    void clicksOrPassOn()
    {
        PressRecorder parent;
        // A null pixmap pointer and a parent: the parent owns the widget and deletes it.
        auto* w = new DrawWidget(nullptr, &parent);
        parent.resize(100, 100);
        w->setGeometry(10, 10, 40, 40);
        // Shown so that QTest's synthetic events reach the widgets.
        parent.show();
        QSignalSpy clicked(w, &DrawWidget::clicked);

        // With no position given, QTest presses at the widget's centre.
        QTest::mousePress(w, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(parent.presses, 0);

        // Once clicks are ignored, the press no longer emits clicked and goes on to the parent.
        w->SetIgnoreMouseClicks(true);
        QTest::mousePress(w, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(parent.presses, 1);
    }
};

QTEST_MAIN(TestDrawWidget)
#include "tst_drawwidget.moc"
