// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The player's host name look-up through the system's real resolver, in a
// mount namespace of this process's own, where /etc/resolv.conf names the
// test's name server on loopback (which holds every query until told an
// answer; the resolver retries for minutes), /etc/hosts knows no test name,
// and /etc/nsswitch.conf asks the hosts file, then that name server. Nothing
// changes outside this process.
//
// Runs inside the private test network namespace (tools/netns-run), where it
// may make its mount namespace and bind port 53 on loopback; elsewhere it
// skips, and no name is looked up.

#include "media/ffmpegplayer.h"
#include "media/mediaplayer.h"

#include "playerwithoutput.h"
#include "rtspserverprocess.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

namespace {

// A name server address no machine's own configuration uses.
const char* const kNameServer = "127.53.0.53";
// The resolver's own time-out here: 5 attempts of 30 s each, minutes in all.
const char* const kResolvConf = "nameserver 127.53.0.53\noptions timeout:30 attempts:5\n";
const char* const kHosts = "127.0.0.1 localhost\n::1 localhost\n";

constexpr int kOpenTimeoutMs = 1500;
// Far below the resolver's minutes, with room for one busy core.
constexpr int kPromptMs = 5000;
constexpr int kFailureLimitMs = 20000;

// Gives this process its own view of the resolver's three files: a mount
// namespace of its own (private, so nothing reaches the parent's), with
// files of dir bound over them. Runs before any thread starts; an empty
// answer means done, else what failed.
QString enterResolverSandbox(const QTemporaryDir& dir)
{
    if (qgetenv("VELMORA_IN_NETNS") != "1")
        return QStringLiteral("outside the test network namespace");
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    QFile systemSwitch(QStringLiteral("/etc/nsswitch.conf"));
    QByteArray nsswitch;
    if (systemSwitch.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : systemSwitch.readAll().split('\n')) {
            if (!line.trimmed().startsWith("hosts:"))
                nsswitch += line + '\n';
        }
    }
    nsswitch += "hosts: files dns\n";
    const std::vector<std::pair<QByteArray, QByteArray>> files{
        {"/etc/resolv.conf", kResolvConf}, {"/etc/hosts", kHosts}, {"/etc/nsswitch.conf", nsswitch}};
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("no mount namespace: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    for (const auto& [target, content] : files) {
        QFile file(dir.filePath(QFileInfo(QString::fromLatin1(target)).fileName()));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QStringLiteral("cannot write %1").arg(file.fileName());
        file.close();
        if (::mount(QFile::encodeName(file.fileName()).constData(), target.constData(), nullptr, MS_BIND, nullptr)
            != 0)
            return QStringLiteral("cannot bind over %1: %2")
                .arg(QString::fromLatin1(target), QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Only the files above configure the resolver.
    qunsetenv("RES_OPTIONS");
    qunsetenv("LOCALDOMAIN");
    qunsetenv("HOSTALIASES");
    return QString();
}

// A name server on loopback: holds every query, and answers those for a
// name once told its address (an A record; no AAAA record).
class NameServer
{
public:
    NameServer() { QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] { take(); }); }
    bool listen() { return socket.bind(QHostAddress(QString::fromLatin1(kNameServer)), 53); }
    QString errorString() const { return socket.errorString(); }

    // True once a query for name has come.
    bool asked(const QByteArray& name)
    {
        take();
        return seen.contains(name);
    }

    // Answers the held queries for name and every later one.
    void answer(const QByteArray& name, const QHostAddress& address)
    {
        take();
        answers.insert(name, address.toIPv4Address());
        for (auto it = held.begin(); it != held.end();) {
            if (it->name == name) {
                reply(*it, address.toIPv4Address());
                it = held.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Query
    {
        QByteArray datagram;
        int questionEnd = 0; // header and question
        QByteArray name;
        int type = 0;
        QHostAddress from;
        quint16 port = 0;
    };

    void take()
    {
        while (socket.hasPendingDatagrams()) {
            Query query;
            query.datagram.resize(int(qMax<qint64>(socket.pendingDatagramSize(), 0)));
            socket.readDatagram(query.datagram.data(), query.datagram.size(), &query.from, &query.port);
            if (!parse(query))
                continue;
            seen.insert(query.name);
            if (answers.contains(query.name))
                reply(query, answers.value(query.name));
            else
                held.push_back(query);
        }
    }

    static bool parse(Query& query)
    {
        const QByteArray& d = query.datagram;
        int at = 12;
        QByteArrayList labels;
        while (at < d.size() && d.at(at) != 0) {
            const int length = uchar(d.at(at));
            if (length > 63 || at + 1 + length >= d.size())
                return false;
            labels << d.mid(at + 1, length).toLower();
            at += 1 + length;
        }
        if (at + 5 > d.size())
            return false;
        query.name = labels.join('.');
        query.type = (uchar(d.at(at + 1)) << 8) | uchar(d.at(at + 2));
        query.questionEnd = at + 5;
        return true;
    }

    void reply(const Query& query, quint32 address)
    {
        const bool record = query.type == 1; // A
        QByteArray answer = query.datagram.left(query.questionEnd);
        answer[2] = char(0x81); // a response to a recursive query
        answer[3] = char(0x80); // recursion available, no error
        answer[4] = 0;          // one question, one record or none, nothing more
        answer[5] = 1;
        answer[6] = 0;
        answer[7] = char(record ? 1 : 0);
        for (int i = 8; i < 12; ++i)
            answer[i] = 0;
        if (record) {
            // The name of the question, A, IN, no caching, four bytes of address.
            answer += QByteArray::fromHex("c00c" "0001" "0001" "00000000" "0004");
            for (int shift = 24; shift >= 0; shift -= 8)
                answer += char((address >> shift) & 0xff);
        }
        socket.writeDatagram(answer, query.from, query.port);
    }

    QUdpSocket socket;
    std::vector<Query> held;
    QHash<QByteArray, quint32> answers;
    QSet<QByteArray> seen;
};

struct Cell
{
    Cell()
        : errors(&t.player, &MediaPlayer::error)
        , started(&t.player, &MediaPlayer::started)
    {
    }
    PlayerWithOutput t{QSize(64, 36)};
    QSignalSpy errors;
    QSignalSpy started;
};

} // namespace

class HostLookupTest : public QObject
{
    Q_OBJECT

public:
    explicit HostLookupTest(QString sandboxProblem)
        : sandboxProblem(std::move(sandboxProblem))
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void unansweredLookUpEnds_data();
    void unansweredLookUpEnds();
    void lateAndChangedAnswersAreTaken();

private:
    QString sandboxProblem;
    NameServer nameServer;
};

void HostLookupTest::initTestCase()
{
    if (qgetenv("VELMORA_IN_NETNS") != "1")
        QSKIP("needs the private test network namespace (tools/netns-run)");
    // There this process holds every capability a mount namespace needs.
    QVERIFY2(sandboxProblem.isEmpty(), qPrintable(sandboxProblem));
    QVERIFY2(nameServer.listen(), qPrintable(nameServer.errorString()));
}

void HostLookupTest::cleanup()
{
    QVERIFY(FFmpegPlayer::waitForWorkers(10000));
}

// A look-up the name server never answers holds neither a stop (a page
// switch stops every cell) nor the open deadline, also when the cells of a
// whole page ask for the same recorder.
void HostLookupTest::unansweredLookUpEnds_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<bool>("stop"); // else the open deadline ends it

    QTest::newRow("one cell, stopped") << 1 << true;
    QTest::newRow("a page of one recorder, stopped") << 16 << true;
    QTest::newRow("one cell, open deadline") << 1 << false;
    QTest::newRow("a page of one recorder, open deadline") << 16 << false;
}

void HostLookupTest::unansweredLookUpEnds()
{
    QFETCH(int, cells);
    QFETCH(bool, stop);

    // A name of its own: a look-up left behind by an earlier row still runs.
    static int rows = 0;
    const QByteArray name = "camera" + QByteArray::number(++rows) + ".velmora.test";
    std::vector<std::unique_ptr<Cell>> page;
    for (int i = 0; i < cells; ++i) {
        page.push_back(std::make_unique<Cell>());
        // A stopped row's open deadline lies far beyond the test.
        page.back()->t.player.setTimeouts(stop ? 600000 : kOpenTimeoutMs, kOpenTimeoutMs);
        page.back()->t.player.play(QStringLiteral("rtsp://admin:secret@%1:554/Streaming/Channels/%2")
                                       .arg(QString::fromLatin1(name))
                                       .arg(i + 1));
    }
    QTRY_VERIFY_WITH_TIMEOUT(nameServer.asked(name), kFailureLimitMs);

    if (stop) {
        for (const auto& cell : page)
            cell->t.player.stop();
        QVERIFY(FFmpegPlayer::waitForWorkers(kPromptMs));
        QCoreApplication::processEvents();
        for (const auto& cell : page)
            QCOMPARE(cell->errors.count(), 0);
        return;
    }
    for (const auto& cell : page) {
        QTRY_COMPARE_WITH_TIMEOUT(cell->errors.count(), 1, kFailureLimitMs);
        QCOMPARE(cell->errors.at(0).at(1).value<MediaPlayer::Failure>(), MediaPlayer::Failure::Unreachable);
        const QString reason = cell->errors.at(0).at(2).toString();
        QCOMPARE(reason, QStringLiteral("cannot resolve the host name"));
        const QString message = cell->errors.at(0).at(0).toString();
        QVERIFY2(message.contains(QString::fromLatin1(name)) && !message.contains("secret"), qPrintable(message));
    }
}

// A look-up left behind ends when its answer comes after all, and the next
// play asks again: a camera whose name now points elsewhere (a dynamic DNS
// name) is found at its new address, by every cell asking at once.
void HostLookupTest::lateAndChangedAnswersAreTaken()
{
    RtspServerProcess server;
    QVERIFY(server.start());
    const QByteArray name = "moving.velmora.test";
    // The player's own limits, except where the open deadline is to end the look-up.
    auto play = [&](bool shortDeadline = false) {
        auto cell = std::make_unique<Cell>();
        if (shortDeadline)
            cell->t.player.setTimeouts(kOpenTimeoutMs, kOpenTimeoutMs);
        cell->t.player.play(QStringLiteral("rtsp://%1:%2/live").arg(QString::fromLatin1(name)).arg(server.port()));
        return cell;
    };
    auto reason = [](const Cell& cell) { return cell.errors.at(0).at(2).toString(); };

    const auto unanswered = play(true);
    QTRY_COMPARE_WITH_TIMEOUT(unanswered->errors.count(), 1, kFailureLimitMs);
    QCOMPARE(reason(*unanswered), QStringLiteral("cannot resolve the host name"));
    // Nothing listens at 127.0.0.2 (the server is on 127.0.0.1 only).
    nameServer.answer(name, QHostAddress(QStringLiteral("127.0.0.2")));
    const auto elsewhere = play();
    QTRY_COMPARE_WITH_TIMEOUT(elsewhere->errors.count(), 1, kFailureLimitMs);
    QCOMPARE(reason(*elsewhere), QStringLiteral("Connection refused"));

    nameServer.answer(name, QHostAddress(QStringLiteral("127.0.0.1")));
    std::vector<std::unique_ptr<Cell>> page;
    for (int i = 0; i < 4; ++i)
        page.push_back(play());
    for (const auto& cell : page) {
        QTRY_COMPARE_WITH_TIMEOUT(cell->started.count(), 1, kFailureLimitMs);
        QCOMPARE(cell->errors.count(), 0);
    }
}

int main(int argc, char** argv)
{
    // Before the application object, while this process has a single thread.
    QTemporaryDir dir;
    const QString sandboxProblem = enterResolverSandbox(dir);
    QApplication app(argc, argv);
    HostLookupTest test(sandboxProblem);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostlookup.moc"
