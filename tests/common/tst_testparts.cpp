// A test program run as parts (testparts.h): whatever the number of parts,
// every case runs in exactly one of them, also rows whose tags hold spaces,
// commas and colons; a part that would run nothing, a malformed part and
// tags that name two rows fail the part instead of running everything or
// leaving a row out; function names on the command line win over the part.
// The program runs itself as the parted program (a fixture object picked by
// VELMORA_PARTS_FIXTURE), each part a process of its own as under CTest.

#include "testparts.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each case of the fixture writes "function:tag" as a line to this file.
void record()
{
    QFile log(qEnvironmentVariable("VELMORA_PARTS_LOG"));
    QVERIFY(log.open(QIODevice::Append));
    QByteArray line = QTest::currentTestFunction();
    if (QTest::currentDataTag())
        line += ':' + QByteArray(QTest::currentDataTag());
    QVERIFY(log.write(line + '\n') == line.size() + 1);
}

} // namespace

class PartsFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { record(); }
    void cleanupTestCase() { record(); }
    void plain() { record(); }
    void rows_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("a") << 1;
        QTest::newRow("trailing space ") << 2;
        QTest::newRow("with, comma") << 3;
        QTest::newRow("with: colon") << 4;
        if (qEnvironmentVariableIsSet("VELMORA_PARTS_TWICE"))
            QTest::newRow("a") << 5;
    }
    void rows() { record(); }
    void moreRows_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("x y z") << 1;
        QTest::newRow("-dash") << 2;
    }
    void moreRows() { record(); }
    void last() { record(); }
};

class TestParts : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    struct Run
    {
        int exitCode = -1;
        QStringList cases; // as recorded, without initTestCase and cleanupTestCase
        QString output;
    };

    // The fixture with VELMORA_TEST_PART=`part` (none when empty).
    Run fixture(const QString& part, const QStringList& args = {}, bool twice = false)
    {
        const QString logPath = dir.filePath("cases");
        QFile::remove(logPath);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELMORA_PARTS_FIXTURE", "1");
        environment.insert("VELMORA_PARTS_LOG", logPath);
        environment.remove("VELMORA_TEST_PART");
        if (!part.isEmpty())
            environment.insert("VELMORA_TEST_PART", part);
        if (twice)
            environment.insert("VELMORA_PARTS_TWICE", "1");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(), args);
        Run run;
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.exitCode = process.exitCode();
        run.output = QString::fromLocal8Bit(process.readAll());
        QFile log(logPath);
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n')) {
                if (!line.isEmpty() && line != "initTestCase" && line != "cleanupTestCase")
                    run.cases << QString::fromUtf8(line);
            }
        }
        return run;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void everyCaseInOnePart_data()
    {
        QTest::addColumn<int>("parts");
        for (const int parts : {1, 2, 3, 4})
            QTest::newRow(QByteArray::number(parts).constData()) << parts;
        QTest::newRow("one case a part") << 8;
    }

    void everyCaseInOnePart()
    {
        QFETCH(int, parts);
        const Run whole = fixture(QString());
        QVERIFY2(whole.exitCode == 0, qPrintable(whole.output));
        QCOMPARE(whole.cases.size(), 8);
        QStringList joined;
        for (int part = 1; part <= parts; ++part) {
            const Run run = fixture(QString("%1/%2").arg(part).arg(parts));
            QVERIFY2(run.exitCode == 0, qPrintable(run.output));
            QVERIFY2(!run.cases.isEmpty(), qPrintable(run.output));
            joined << run.cases;
        }
        QStringList expected = whole.cases;
        expected.sort();
        joined.sort();
        QCOMPARE(joined, expected);
    }

    void partRefused_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<QString>("says");
        QTest::newRow("more parts than cases") << "9/9" << false << "only 8 cases";
        QTest::newRow("part beyond the parts") << "3/2" << false << "expected <part>/<parts>";
        QTest::newRow("no count") << "2" << false << "expected <part>/<parts>";
        QTest::newRow("a tag naming two rows") << "1/2" << true << "names two rows";
    }

    // Refused with a message, no case run: never every case, never a row
    // silently left out.
    void partRefused()
    {
        QFETCH(QString, part);
        QFETCH(bool, twice);
        QFETCH(QString, says);
        const Run run = fixture(part, {}, twice);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.output.contains(says), qPrintable(run.output));
        QVERIFY2(run.cases.isEmpty(), qPrintable(run.cases.join(", ")));
    }

    // Named on the command line, a function or a row runs whatever the part.
    void namedCasesWin()
    {
        const Run run = fixture("2/3", {"rows:with: colon", "plain"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QCOMPARE(run.cases, (QStringList{"rows:with: colon", "plain"}));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VELMORA_PARTS_FIXTURE")) {
        PartsFixture fixture;
        return VelmoraTestParts::exec(&fixture, argc, argv);
    }
    TestParts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testparts.moc"
