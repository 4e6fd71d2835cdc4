/*
 * Tests the application's logging: which command lines turn on the debug switch, the exact form of
 * a log line, and how SyslogMessageHandler writes the daily file when the global
 * appDebuggingToDisk is set. Standard paths run in test mode, and the config folder is removed
 * before the first test and after each one, so every test starts without a daily file and counts
 * only its own lines. Each handler test installs SyslogMessageHandler, logs, and puts the previous
 * handler back before reading the file.
 */
#include "app/logging.h"
#include "app/startup.h"
#include "core/logging.h"
#include "core/utilities.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <vector>

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode moves the standard locations to a test folder, so the removals below never
        // touch a real user's configuration.
        QStandardPaths::setTestModeEnabled(true);
        // Applied before GetLocalConfigPath is first called here, so the removal below and every
        // test use the same folder.
        Velmora::ApplyApplicationIdentity(qobject_cast<QApplication*>(qApp));
        // No config folder at the start; noFileWithoutSwitch relies on this absence.
        QDir(YVN::GetLocalConfigPath()).removeRecursively();
    }

    void cleanup()
    {
        // The switch is global and several tests turn it on; resetting it keeps one test's setting
        // out of the next.
        appDebuggingToDisk = false;
        // Removing the folder drops the daily file, so exact line counts such as 2 or 1 stay
        // valid.
        QDir(YVN::GetLocalConfigPath()).removeRecursively();
    }

    void debugSwitch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("expected");
        // Only the first argument after the program name counts, and it is compared without regard
        // to case.
        QTest::newRow("plain") << QStringList{"app", "--debug"} << true;
        QTest::newRow("capitals") << QStringList{"app", "--DEBUG"} << true;
        QTest::newRow("mixed") << QStringList{"app", "--DeBuG"} << true;
        // A later "--debug" is ignored, as the expected false shows.
        QTest::newRow("second argument") << QStringList{"app", "-x", "--debug"} << false;
        QTest::newRow("single dash") << QStringList{"app", "-debug"} << false;
        QTest::newRow("longer") << QStringList{"app", "--debugx"} << false;
        QTest::newRow("none") << QStringList{"app"} << false;
    }

    void debugSwitch()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, expected);
        // storage owns the bytes that argv points into, so it must outlive the IsDebugSwitch call.
        std::vector<QByteArray> storage;
        std::vector<char*> argv;
        for (const QString& a : args)
            storage.push_back(a.toLocal8Bit());
        for (QByteArray& b : storage)
            argv.push_back(b.data());
        QCOMPARE(IsDebugSwitch(int(argv.size()), argv.data()), expected);
    }

    void lineForm_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // Stamp form: date as eight digits, " - ", time with milliseconds, then a tab; 42 ms is
        // written as "042".
        const QString stamp = "20240131 - 09:30:05.042\t";
        QTest::newRow("debug") << int(QtDebugMsg) << "hello" << stamp + "DBUG\thello";
        QTest::newRow("warning") << int(QtWarningMsg) << "w" << stamp + "WRNG\tw";
        QTest::newRow("critical") << int(QtCriticalMsg) << "c" << stamp + "CRIT\tc";
        QTest::newRow("fatal") << int(QtFatalMsg) << "f" << stamp + "FATL\tf";
        QTest::newRow("info") << int(QtInfoMsg) << "i" << stamp + "INFO\ti";
        // An unknown message type gets an empty tag but keeps both tabs.
        QTest::newRow("unknown type") << 42 << "u" << stamp + "\tu";
        // The message ends at the first NUL: "ab", NUL, "cd" gives "ab".
        QTest::newRow("cut at NUL") << int(QtDebugMsg) << QString("ab") + QChar(0) + "cd" << stamp + "DBUG\tab";
        // A line break inside a message is written as it is, not escaped.
        QTest::newRow("line breaks kept") << int(QtDebugMsg) << "a\nb" << stamp + "DBUG\ta\nb";
    }

    void lineForm()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // A fixed time, so the whole expected line can be compared exactly.
        const QDateTime when(QDate(2024, 1, 31), QTime(9, 30, 5, 42));
        QCOMPARE(FormatLogLine(QtMsgType(type), when, message), expected);
    }

    void handlerWritesDailyFile()
    {
        appDebuggingToDisk = true;
        // The previous handler is put back before any checks, so only the two messages below reach
        // the file.
        const QtMessageHandler previous = qInstallMessageHandler(SyslogMessageHandler);
        qDebug() << "first message";
        // printf-style arguments are formatted before the handler writes them: the line reads
        // "second 2".
        qWarning("second %d", 2);
        qInstallMessageHandler(previous);

        QFile file(DailyLogPath(QDate::currentDate()));
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QRegularExpression form("^\\d{8} - \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\t(DBUG|WRNG)\\t(.*)$");
        QVERIFY(form.match(lines[0]).hasMatch());
        QCOMPARE(form.match(lines[0]).captured(2), QString("first message"));
        QCOMPARE(form.match(lines[1]).captured(1), QString("WRNG"));
        QCOMPARE(form.match(lines[1]).captured(2), QString("second 2"));
        // The daily file is named by its date alone: eight digits and ".txt".
        QVERIFY(QFileInfo(file.fileName()).fileName().contains(QRegularExpression("^\\d{8}\\.txt$")));
    }

    // The log holds addresses and user names: like the device table it is
    // readable and writable by its owner only, a new file of the day and one
    // an earlier run left open to others alike. Read from the mode bits, so
    // that it holds for root too.
    void dailyFileIsOwnerOnly_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("file of the day open to others") << true;
    }

    void dailyFileIsOwnerOnly()
    {
        QFETCH(bool, existing);
        const QString path = DailyLogPath(QDate::currentDate());
        if (existing) {
            // An earlier line of the day, with read rights for group and others added afterwards.
            QVERIFY(YVN::WriteToFile(path, "earlier line", true));
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        appDebuggingToDisk = true;
        const QtMessageHandler previous = qInstallMessageHandler(SyslogMessageHandler);
        qDebug() << "device 10.0.0.5 user admin";
        qInstallMessageHandler(previous);

        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther;
        const QFileDevice::Permissions mode = QFile::permissions(path);
        QVERIFY2(mode.testFlag(QFileDevice::ReadOwner) && mode.testFlag(QFileDevice::WriteOwner),
                 qPrintable(QString::number(int(mode), 16)));
        // Not a single group or other bit may remain, the read bits set above included.
        QCOMPARE(int(mode & others), 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        // An existing file keeps its earlier line, so the new message comes second.
        QCOMPARE(lines.size(), existing ? 2 : 1);
        QVERIFY(lines.last().endsWith("\tdevice 10.0.0.5 user admin"));
    }

    // Every layer logs in its own category; the file keeps each message with
    // its level tag, and the message text as it was written.
    void categoryMessagesReachTheFile()
    {
        appDebuggingToDisk = true;
        const QtMessageHandler previous = qInstallMessageHandler(SyslogMessageHandler);
        qCDebug(lcNet) << "net progress";
        qCWarning(lcUi) << "ui failure";
        qCCritical(lcCore) << "core failure";
        qCWarning(lcApp) << "app failure";
        qCDebug(lcQuery) << "query progress";
        qInstallMessageHandler(previous);

        QFile file(DailyLogPath(QDate::currentDate()));
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        const QRegularExpression form("^\\d{8} - \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\t([A-Z]{4})\\t(.*)$");
        QStringList seen;
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = form.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            seen << match.captured(1) + " " + match.captured(2);
        }
        // Lines follow the order of the calls; the category name does not appear, only the
        // four-letter level tag.
        QCOMPARE(seen, (QStringList{"DBUG net progress", "WRNG ui failure", "CRIT core failure", "WRNG app failure",
                                    "DBUG query progress"}));
    }

    void noFileWithoutSwitch()
    {
        // Set here too, so the test does not depend on cleanup having run.
        appDebuggingToDisk = false;
        const QtMessageHandler previous = qInstallMessageHandler(SyslogMessageHandler);
        qDebug() << "not on disk";
        qInstallMessageHandler(previous);
        // With the switch off, the handler creates not even the config folder.
        QVERIFY(!QDir(YVN::GetLocalConfigPath()).exists());
    }

    // The player layer logs from its own threads: every line must stay whole.
    void concurrentMessagesStayWhole()
    {
        appDebuggingToDisk = true;
        const QtMessageHandler previous = qInstallMessageHandler(SyslogMessageHandler);
        const int threads = 8;
        const int perThread = 150;
        QList<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            // Each thread gets its own t by value, so its lines carry its own number.
            workers << QThread::create([t] {
                for (int i = 0; i < perThread; ++i)
                    qDebug("thread %d message %d with some padding to make the line longer", t, i);
            });
        }
        for (QThread* w : workers)
            w->start();
        for (QThread* w : workers) {
            // Each worker is deleted only after it has finished; a minute is allowed per thread.
            QVERIFY(w->wait(60000));
            delete w;
        }
        qInstallMessageHandler(previous);

        QFile file(DailyLogPath(QDate::currentDate()));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        // 8 threads × 150 messages = 1200 lines: none lost, none split by another thread's write.
        QCOMPARE(lines.size(), threads * perThread);
        const QRegularExpression form(
            "^\\d{8} - \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\tDBUG\\tthread \\d message \\d+ with some padding to make the line longer$");
        for (const QString& line : lines)
            QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
    }
};

// QTEST_MAIN creates a QApplication when widgets are linked, which the cast in initTestCase relies
// on.
QTEST_MAIN(TestLogging)
#include "tst_logging.moc"
