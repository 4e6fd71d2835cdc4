// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// When a paged ISAPI recording search goes on, and when it ends although the
// device answers "MORE".

#include <QtTest>

#include <limits>

#include "net/isapisearchpaging.h"

namespace {

// One answered page: its status, its count and a first match that tells it
// from other pages.
Isapi_CMSearchResult page(const QString& status, int matches, int tag, int total = -1)
{
    Isapi_CMSearchResult result;
    result.responseStatusStrg = status;
    result.numOfMatches = matches;
    result.totalMatches = total;
    Isapi_SearchMatchItem item;
    item.trackID = QStringLiteral("101");
    item.startTime = QDateTime(QDate(2019, 6, 1), QTime(0, 0)).addSecs(tag);
    result.matchList.append(item);
    return result;
}

} // namespace

class TestIsapiSearchPaging : public QObject
{
    Q_OBJECT

private slots:
    void pagesGoOn()
    {
        IsapiSearchPaging paging;
        QString why;
        QVERIFY(paging.Advance(page("MORE", 100, 1), why));
        QVERIFY(paging.Advance(page("more", 100, 2), why));
        QCOMPARE(paging.Position(), 200);
        QVERIFY(!paging.Advance(page("OK", 50, 3), why));
        QVERIFY(why.isEmpty());
        QCOMPARE(paging.Pages(), 3);
        paging.Restart();
        QCOMPARE(paging.Position(), 0);
        QCOMPARE(paging.Pages(), 0);
    }

    void endsAtThePageCap()
    {
        IsapiSearchPaging paging;
        QString why;
        int pages = 0;
        while (paging.Advance(page("MORE", 1, pages), why))
            ++pages;
        QCOMPARE(paging.Pages(), IsapiSearchPaging::MaxPages);
        QCOMPARE(paging.Position(), IsapiSearchPaging::MaxPages - 1);
        QVERIFY(why.contains("1000 pages"));
    }

    void endsWhereTheDeviceGoesWrong_data()
    {
        QTest::addColumn<QList<int>>("counts");  // numOfMatches of the pages, in turn
        QTest::addColumn<QList<int>>("tags");    // what tells the pages apart
        QTest::addColumn<int>("total");          // announced total, -1 none
        QTest::addColumn<int>("pages");          // pages taken until the end
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("why");
        const int most = std::numeric_limits<int>::max();
        QTest::newRow("no match") << QList<int>{0} << QList<int>{1} << -1 << 1 << 0 << "sent 0";
        QTest::newRow("negative count") << QList<int>{100, std::numeric_limits<int>::min()} << QList<int>{1, 2} << -1
                                        << 2 << 100 << "sent -2147483648";
        QTest::newRow("same page again") << QList<int>{100, 100, 100} << QList<int>{1, 2, 2} << -1 << 3 << 200
                                         << "same page";
        QTest::newRow("overflow") << QList<int>{most, most} << QList<int>{1, 2} << -1 << 2 << most << "overflow";
        QTest::newRow("almost overflow") << QList<int>{most - 1, 1, 1} << QList<int>{1, 2, 3} << -1 << 3 << most
                                         << "overflow";
        QTest::newRow("announced total") << QList<int>{100, 100, 100} << QList<int>{1, 2, 3} << 250 << 3 << 200
                                         << "250";
    }

    void endsWhereTheDeviceGoesWrong()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, tags);
        QFETCH(int, total);
        QFETCH(int, pages);
        QFETCH(int, position);
        QFETCH(QString, why);
        IsapiSearchPaging paging;
        QString reason;
        int taken = 0;
        for (int i = 0; i < counts.size(); ++i) {
            ++taken;
            if (!paging.Advance(page("MORE", counts.at(i), tags.at(i), total), reason))
                break;
        }
        QCOMPARE(taken, pages);
        QCOMPARE(paging.Position(), position);
        // Only a page sent again is dropped; every other last page is kept.
        QCOMPARE(paging.RepeatedPage(), why == "same page");
        QVERIFY2(reason.contains(why), qPrintable(reason));
    }
};

QTEST_GUILESS_MAIN(TestIsapiSearchPaging)
#include "tst_isapisearchpaging.moc"
