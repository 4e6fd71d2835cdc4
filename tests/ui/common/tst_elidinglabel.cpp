// The label of device names and models: wrapped between words over its lines,
// cut with "…" at the end of what does not fit, never at the start.

#include "ui/common/elidinglabel.h"

#include <QtTest>

namespace {

const QChar kEllipsis(0x2026);

} // namespace

class TestElidingLabel : public QObject
{
    Q_OBJECT

private slots:
    void cutAtTheEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("starts"); // what each shown line begins with

        QTest::newRow("two lines, the rest cut") << "Warehouse recorder north gate (LAPI)" << 2 << 110
                                                 << QStringList{"Warehouse", "recorder"};
        QTest::newRow("one line") << "8-Channel PoE Network Video Recorder" << 1 << 90 << QStringList{"8-Cha"};
        QTest::newRow("a word wider than the label") << "Supercalifragilistic" << 2 << 60 << QStringList{"Sup"};
    }

    void cutAtTheEnd()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(int, width);
        QFETCH(QStringList, starts);

        ElidingLabel label(lines);
        label.setText(text);
        label.resize(width, 60);
        label.show();
        const QStringList shown = label.shownLines();
        QVERIFY(label.isElided());
        QVERIFY(shown.size() <= lines);
        QCOMPARE(shown.size(), starts.size());
        for (int i = 0; i < shown.size(); ++i)
            QVERIFY2(shown.at(i).startsWith(starts.at(i)), qPrintable(shown.join(" / ")));
        QVERIFY(shown.last().endsWith(kEllipsis));
        const QFontMetrics metrics(label.font());
        for (const QString& line : shown)
            QVERIFY(metrics.horizontalAdvance(line) <= width);
        // The text is kept whole, and shows whole on hover.
        QCOMPARE(label.text(), text);
        QCOMPARE(label.toolTip(), text);
    }

    // At the width the label finds for itself the whole text shows, on at
    // most its lines; a little narrower, it does not.
    void fittingWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("name") << "Warehouse recorder (LAPI)" << 2;
        QTest::newRow("model") << "8-Channel PoE Network Video Recorder" << 2;
        QTest::newRow("one word") << "Supercalifragilistic" << 2;
        QTest::newRow("one line") << "Office recorder (ISAPI)" << 1;
    }

    void fittingWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        ElidingLabel label(lines);
        label.setText(text);
        const int width = ElidingLabel::FittingWidth(text, QFontMetrics(label.font()), lines);
        QCOMPARE(label.sizeHint().width(), width + 1);
        label.resize(width, 60);
        label.show();
        QVERIFY2(!label.isElided(), qPrintable(label.shownLines().join(" / ")));
        QCOMPARE(label.shownLines().join(' '), text);
        QVERIFY(label.toolTip().isEmpty());
        label.resize(width - 6, 60);
        QVERIFY(label.isElided());
        QTRY_COMPARE(label.toolTip(), text);
        QVERIFY(label.minimumSizeHint().width() < label.sizeHint().width());
    }

    void emptyAndPlain()
    {
        ElidingLabel label(2);
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QVERIFY(label.shownLines().isEmpty());
        QCOMPARE(ElidingLabel::FittingWidth(QString(), QFontMetrics(label.font()), 2), 0);
        label.setText("<b>x</b>");
        label.resize(200, 40);
        QCOMPARE(label.shownLines(), QStringList{"<b>x</b>"});
    }
};

QTEST_MAIN(TestElidingLabel)
#include "tst_elidinglabel.moc"
