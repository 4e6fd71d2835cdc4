// Text helpers, digest set-up, debug dumps and result copies of the ONVIF
// client, without a device.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "soapH.h"
#include "query/onvif/onvifmemory.h"
#include "query/onvif/onvifutilities.h"

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows that
// QFETCH reads in the slot of the same name.
class TestOnvifUtilities : public QObject
{
    Q_OBJECT

private slots:
    void containsString_data();
    void containsString();
    void getKeyValue_data();
    void getKeyValue();
    void copyToBuffer_data();
    void copyToBuffer();
    void tokenize_data();
    void tokenize();
    void canAuth_data();
    void canAuth();
    void digestSetUpFromChallenge();
    void digestSetUpWithoutChallenge();
    void fileOutReplaces();
    void debugDumpsHoldNoSecret();
    void recordingCopyAppendsTracks();
    void eventCopyIsComplete();
};

void TestOnvifUtilities::containsString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // The rows expect a match at position 0 to count as absent, while the same text at position 1
    // counts as found.
    QTest::newRow("at start") << "WWW-Authenticate: Digest realm=x" << false;
    QTest::newRow("at 1") << " WWW-Authenticate: Digest" << true;
    QTest::newRow("later") << "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=x" << true;
    QTest::newRow("absent") << "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=x" << false;
    // Lower-case text is expected not to match, so the search is case-sensitive.
    QTest::newRow("other case") << "x www-authenticate: digest" << false;
}

void TestOnvifUtilities::containsString()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    // The marker is passed first and the text to search second.
    QCOMPARE(::containsString("WWW-Authenticate: Digest", text), expected);
}

void TestOnvifUtilities::getKeyValue_data()
{
    const QString challenge = "HTTP/1.1 401\r\nWWW-Authenticate: Digest realm=\"cam\", qop=\"auth,auth-int\", "
                              "nonce=\"5f3a9c\", opaque=\"ab\"";
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nonce") << "nonce=\"" << challenge << "5f3a9c";
    QTest::newRow("qop list") << "qop=\"" << challenge << "auth,auth-int";
    QTest::newRow("absent key") << "stale=\"" << challenge << "";
    // As with containsString, a key found at position 0 is expected to give an empty result.
    QTest::newRow("marker at 0") << "nonce=\"" << "nonce=\"abc\"" << "";
    // Without a closing quote after the key, the expected result is empty, not the rest of the
    // text.
    QTest::newRow("no end") << "nonce=\"" << "x nonce=\"abc" << "";
    QTest::newRow("empty value") << "nonce=\"" << "x nonce=\"\"" << "";
}

void TestOnvifUtilities::getKeyValue()
{
    QFETCH(QString, start);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The second argument is the end marker, so each value is read up to the next double quote.
    QCOMPARE(::getKeyValue(start, "\"", text), expected);
}

void TestOnvifUtilities::copyToBuffer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("whole");
    // A capacity of 256 leaves room for 255 bytes plus the terminating NUL, so 255 bytes is the
    // longest text reported as whole.
    QTest::newRow("255 bytes") << QString(255, 'a') << QByteArray(255, 'a') << true;
    QTest::newRow("256 bytes") << QString(256, 'b') << QByteArray(255, 'b') << false;
    QTest::newRow("300 bytes") << QString(300, 'c') << QByteArray(255, 'c') << false;
    // 200 two-byte characters: 400 bytes, cut to 255 bytes (mid-character).
    QTest::newRow("two-byte") << QString(200, QChar(0xe9)) << QString(200, QChar(0xe9)).toUtf8().left(255) << false;
    // A null QString is expected to store an empty string and report success.
    QTest::newRow("empty") << QString() << QByteArray() << true;
}

void TestOnvifUtilities::copyToBuffer()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, stored);
    QFETCH(bool, whole);
    // The buffer is four bytes larger than the capacity passed in, so a write past the capacity
    // lands in bytes the test can inspect.
    char buffer[260];
    // The 'x' fill means a missing terminator would make QByteArray(buffer) run past the stored
    // text and fail the comparison.
    memset(buffer, 'x', sizeof buffer);
    QCOMPARE(CopyStdStringToCharArray(buffer, 256, text), whole);
    QCOMPARE(QByteArray(buffer), stored);
    QCOMPARE(buffer[256], 'x'); // nothing written past the buffer
}

void TestOnvifUtilities::tokenize_data()
{
    QTest::addColumn<QString>("delimiters");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");
    // Runs of delimiters and a trailing delimiter are expected to give no empty tokens.
    QTest::newRow("runs") << "," << "a,,b," << QStringList{"a", "b"};
    // Each character of the delimiter string is a separate delimiter; they are not matched as one
    // sequence.
    QTest::newRow("two delimiters") << "; " << "x y;z" << QStringList{"x", "y", "z"};
    QTest::newRow("leading") << "," << ",,a" << QStringList{"a"};
    QTest::newRow("only delimiters") << "," << ",,," << QStringList{};
    // Splitting must work on whole characters, not on single UTF-8 bytes of the two-byte letters.
    QTest::newRow("utf-8") << "," << QString::fromUtf8("é,ü") << QStringList{QString::fromUtf8("é"), QString::fromUtf8("ü")};
}

void TestOnvifUtilities::tokenize()
{
    QFETCH(QString, delimiters);
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    // The list starts with one entry so the test can show that tokens are appended and existing
    // entries are kept.
    std::vector<QString> list{"kept"};
    ::tokenize(delimiters, text, list);
    QStringList expected{"kept"};
    expected += tokens;
    QCOMPARE(QStringList(list.begin(), list.end()), expected);
}

void TestOnvifUtilities::canAuth_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("expected");
    // Any entry equal to "auth" is enough, even after other qop values.
    QTest::newRow("auth") << QStringList{"auth-int", "auth"} << true;
    QTest::newRow("auth-int") << QStringList{"auth-int"} << false;
    // Matching is exact and case-sensitive, so "Auth" does not count.
    QTest::newRow("capital") << QStringList{"Auth"} << false;
    QTest::newRow("empty") << QStringList{} << false;
}

void TestOnvifUtilities::canAuth()
{
    QFETCH(QStringList, values);
    QFETCH(bool, expected);
    QCOMPARE(::canAuth(std::vector<QString>(values.begin(), values.end())), expected);
}

// The challenge's nonce and qop and the login reach the context; the texts
// live in the context's memory (no leak under the sanitizer build).
void TestOnvifUtilities::digestSetUpFromChallenge()
{
    soap* context = soap_new();
    // The realm is set before the call, and the check below expects the call to leave it
    // unchanged.
    context->authrealm = soap_strdup(context, "cam realm");
    const QString header = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam realm\", "
                           "qop=\"auth\", nonce=\"0a1b2c\", opaque=\"ff\"\r\n";
    // The header's qop is "auth", which canAuth accepts, so the call is expected to succeed.
    QVERIFY(AddAuthentication_TokenDigest_HTTP(context, header, "admin", "secret"));
    QCOMPARE(QByteArray(context->userid), QByteArray("admin"));
    QCOMPARE(QByteArray(context->passwd), QByteArray("secret"));
    QCOMPARE(QByteArray(context->authrealm), QByteArray("cam realm"));
    // These gSOAP calls run in this order: soap_destroy deletes managed objects, soap_end frees
    // the context's heap data, including the copied login texts, and soap_free releases the
    // context itself.
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
}

void TestOnvifUtilities::digestSetUpWithoutChallenge()
{
    soap* context = soap_new();
    // A response without a Digest challenge is expected to be refused before any login is stored.
    QVERIFY(!AddAuthentication_TokenDigest_HTTP(context, "HTTP/1.1 200 OK\r\n", "admin", "secret"));
    // The check relies on soap_new leaving userid and passwd null.
    QVERIFY(!context->userid);
    QVERIFY(!context->passwd);
    soap_free(context);
}

void TestOnvifUtilities::fileOutReplaces()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("out.txt");
    FileOut(path, "a long first content");
    // The second content is shorter than the first, so any leftover bytes would show that the file
    // was not truncated before writing.
    FileOut(path, QString::fromUtf8("zwei ä"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The expected bytes are the UTF-8 encoding, so the two-byte letter must be written as UTF-8.
    QCOMPARE(file.readAll(), QString::fromUtf8("zwei ä").toUtf8());
}

// Raw traffic with a text password, a digest and an Authorization header,
// split at awkward places, reaches the dump files without any secret.
void TestOnvifUtilities::debugDumpsHoldNoSecret()
{
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    // The dump files are opened by relative name below, so the working directory is moved into the
    // temporary folder and the dumps stay out of the source tree.
    QVERIFY(QDir::setCurrent(folder.path()));
    const QByteArray sent = "POST /onvif/device_service HTTP/1.1\r\nAuthorization: Digest username=\"admin\", "
                            "response=\"6629fae49393a05397450978507c4ef1\"\r\n\r\n<s:Envelope><s:Header><wsse:Security>"
                            "<wsse:UsernameToken><wsse:Username>admin</wsse:Username><wsse:Password Type=\"...#"
                            "PasswordText\">Tr0ub4dor&amp;3</wsse:Password></wsse:UsernameToken>";
    // Adding 3 puts the cut right after "Tr0", so the password is split across two send calls and
    // masking has to work across call boundaries.
    const int cut = sent.indexOf("Tr0ub") + 3; // inside the password
    DEBUG_LOG_SEND(sent.constData(), cut);
    DEBUG_LOG_SEND(sent.constData() + cut, sent.size() - cut);
    // The explicit length 83 keeps the embedded NUL, which the string literal alone would end at.
    const QByteArray received = QByteArray("<tt:User><tt:Username>op</tt:Username>\0<tt:Password>hunter2</tt:Password></tt:User>", 83);
    DEBUG_LOG_RECV(received.constData(), received.size());
    QFile sentFile("_DEBUG_SENT.txt");
    QFile receivedFile("_DEBUG_RECV.txt");
    QVERIFY(sentFile.open(QIODevice::ReadOnly));
    QVERIFY(receivedFile.open(QIODevice::ReadOnly));
    const QByteArray sentDump = sentFile.readAll();
    const QByteArray receivedDump = receivedFile.readAll();
    // The directory is restored before the content checks, so a failing check below does not leave
    // the process in the temporary folder.
    QDir::setCurrent(before);
    // The password halves on each side of the cut and a prefix of the digest response are checked
    // separately, so a leak of either part is caught.
    for (const QByteArray& secret : {QByteArray("Tr0"), QByteArray("ub4dor"), QByteArray("6629fae4")})
        QVERIFY2(!sentDump.contains(secret), sentDump.constData());
    // The user name must stay readable; only secret values are masked.
    QVERIFY(sentDump.contains("<wsse:Username>admin</wsse:Username>"));
    QVERIFY(sentDump.contains("Authorization: ***"));
    QVERIFY(!receivedDump.contains("hunter2"));
    QVERIFY(receivedDump.contains("<tt:Password>***</tt:Password>"));
    // The 7-character password becomes three asterisks, so the dump is exactly 4 bytes shorter,
    // and the NUL does not end the dump early.
    QCOMPARE(receivedDump.size(), received.size() - 4); // every byte kept, a NUL among them
}

void TestOnvifUtilities::recordingCopyAppendsTracks()
{
    tt__RecordingInformation from;
    from.RecordingToken = "REC_1";
    from.Content = "Camera 01";
    from.RecordingStatus = tt__RecordingStatus__Recording;
    tt__RecordingSourceInformation source;
    source.Name = "Camera 01";
    from.Source = &source;
    QDateTime earliest(QDate(2019, 6, 1), QTime(0, 0), Qt::UTC);
    from.EarliestRecording = &earliest;
    tt__TrackInformation video;
    video.TrackToken = "VIDEO001";
    video.DataFrom = earliest;
    tt__TrackInformation audio;
    audio.TrackToken = "AUDIO001";
    audio.TrackType = tt__TrackType__Audio;
    from.Track = {&video, &audio};

    tt__RecordingInformation to;
    Copy_tt_RecordingInformation(&to, &from);
    // The second copy into the same target checks that tracks are appended: 2 tracks per copy give
    // 4, and index 3 is the second copy of the audio track.
    Copy_tt_RecordingInformation(&to, &from);
    QCOMPARE(to.Track.size(), size_t(4));
    QCOMPARE(to.Track[3]->TrackToken, QString("AUDIO001"));
    QCOMPARE(to.Track[3]->TrackType, tt__TrackType__Audio);
    QCOMPARE(to.RecordingToken, QString("REC_1"));
    // A different pointer shows that Source was copied into a new object rather than shared with
    // the stack object.
    QVERIFY(to.Source && to.Source != &source);
    QCOMPARE(to.Source->Name, QString("Camera 01"));
    QVERIFY(to.EarliestRecording && to.EarliestRecording != &earliest);
    QCOMPARE(*to.EarliestRecording, earliest);
    // An unset optional pointer in the source stays null in the copy.
    QVERIFY(!to.LatestRecording);
    // After OnvifClear the track list is empty and Source is null.
    OnvifClear(to);
    QVERIFY(to.Track.empty());
    QVERIFY(!to.Source);
}

void TestOnvifUtilities::eventCopyIsComplete()
{
    char address[] = "http://127.0.0.1/onvif/subscription?Idx=3";
    char message[] = "<tt:Message UtcTime=\"2019-06-01T00:00:00Z\"/>";
    int channel = 7;
    wsa5__ReferenceParametersType parameters;
    parameters.chan__ChannelInstance = &channel;
    wsa5__EndpointReferenceType producer;
    producer.Address = address;
    producer.ReferenceParameters = &parameters;
    wsnt__TopicExpressionType topic;
    topic.Dialect = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
    wsnt__NotificationMessageHolderType event;
    event.Message.__any = message;
    event.ProducerReference = &producer;
    event.Topic = &topic;
    tt__FindEventResult from;
    from.RecordingToken = "REC_1";
    from.TrackToken = "VIDEO001";
    from.Time = QDateTime(QDate(2019, 6, 1), QTime(1, 2, 3), Qt::UTC);
    from.StartStateEvent = true;
    from.Event = &event;

    // The target comes from soap_new with a null context, and OnvifDelete releases it at the end.
    tt__FindEventResult* to = soap_new_tt__FindEventResult(nullptr);
    Copy_tt_FindEventResult(to, &from);
    // Overwriting the source texts and the channel after the copy shows whether the copy has its
    // own duplicates or only points at the source memory.
    memset(address, 'x', sizeof address - 1); // the source may go right after the copy
    memset(message, 'x', sizeof message - 1);
    channel = 0;
    QCOMPARE(to->RecordingToken, QString("REC_1"));
    QCOMPARE(to->Time, from.Time);
    QVERIFY(to->StartStateEvent);
    QVERIFY(to->Event && to->Event != &event);
    QCOMPARE(QByteArray(to->Event->Message.__any), QByteArray("<tt:Message UtcTime=\"2019-06-01T00:00:00Z\"/>"));
    QCOMPARE(QByteArray(to->Event->ProducerReference->Address),
             QByteArray("http://127.0.0.1/onvif/subscription?Idx=3"));
    QCOMPARE(*to->Event->ProducerReference->ReferenceParameters->chan__ChannelInstance, 7);
    // SubscriptionReference is never set in the source, so the copy must not invent one.
    QVERIFY(!to->Event->SubscriptionReference);
    QCOMPARE(to->Event->Topic->Dialect, topic.Dialect);
    OnvifDelete(to);
}

// QTEST_GUILESS_MAIN builds main on QCoreApplication, because these tests need no GUI.
QTEST_GUILESS_MAIN(TestOnvifUtilities)
#include "tst_onvifutilities.moc"
