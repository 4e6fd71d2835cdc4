#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "net/isapirecords.h"
#include "query/isapicommandthread.h"

// Synchronous command library for devices that speak Hikvision ISAPI (XML
// over HTTP). Each method performs one request on an IsapiCommandThread of
// its own and blocks its caller until that thread has finished — at the
// latest by the request's deadline (`timeout`) — while the caller's events
// keep being processed (user input excepted). Call it from a worker thread,
// never from the GUI thread. Every thread a call starts has been waited for
// and deleted when the call returns.
//
// Results of the parameterless queries land in the public members; the other
// methods fill their arguments. Every method returns true only for a request
// that finished with HTTP status 200 and, where an answer document is
// expected, an answer of that document's root element that the parser
// accepted; on failure the targets keep what they held (unless a method says
// otherwise). List targets are appended to, never cleared.
//
// Documents are read whatever their default namespace
// ("http://www.isapi.org/ver20/XMLSchema", the maker's own ver20 namespace,
// or none). Channels inserted into paths must be decimal digits; every text
// inserted into a request document is XML-escaped. The login is answered to
// the device's challenge, never written into a URL, and nothing logged holds
// it.
//
// Threads: an object belongs to the thread that calls it; a call's own events
// may run nested calls on the same object (their results land in the same
// members before the outer call continues).
class HikISAPILib : public QObject
{
    Q_OBJECT

public:
    HikISAPILib();

    // ---- queries (GET)
    // The answer text replaces `xml` (empty on failure); true for a 200
    // answer that is a well-formed XML document.
    bool GetSystemVideoInputs(QString& xml);
    bool GetSystemCapabilities();
    bool GetPTZChannels();
    bool GetNetworkCapabilities();
    bool GetDeviceInfo();
    bool GetStreamingChannels();
    bool GetStreamingProxyChannels();
    bool GetInputProxyChannels(QList<Isapi_InputProxyChannel>& channels);
    bool GetRecordTracks(QList<Isapi_RecordTrack>& tracks);
    bool GetRacmCapabilities();
    bool GetRacmSources(QString& xml);
    // `path` must start with "/". The bytes replace `reply` (emptied on
    // failure); true for a 200 answer with at least one byte.
    bool GetFromCustomPath(QString path, QByteArray& reply);
    // The answer text is appended to `reply`; true for a 200 answer with text.
    bool GetFromCustomPath(QString path, QString& reply);

    // ---- commands, search and clock
    // One page of a recording search; a new searchID per call. The page's
    // matches are appended to `result` (its status and counters overwritten).
    bool SearchVideoMotion(QStringList trackIds, QDateTime start, QDateTime end, int maxResults, int position,
                           Isapi_CMSearchResult& result);
    // Reads the device clock: true for a "Time" answer with a readable
    // "localTime"; then sets timeMode, timeZone, deviceTime, hostTime and
    // timeOffset. On failure none of them changes.
    bool GetDateAndTime();
    bool PTZCommand_MoveRelative(QString channel, int x, int y, int zoom);
    // The answer text replaces `reply` (empty when none came).
    bool Command_Reboot(QString& reply);
    // The picture bytes replace `image` (emptied on failure).
    bool GetSnapshot(QString channel, QByteArray& image);
    // True when the device sent the recording (at least one byte, within the
    // deadline and HttpRequestWorker::MaxResponseBytes); the bytes are not kept.
    bool DownloadByPlaybackUri(QString playbackUri);
    // Listens to the alert stream for `timeout` ms; true when the device
    // answered 200 and sent event data in that time. Nothing is kept.
    bool Events_SubscribeAll();
    // `path` must start with "/". The answer text is appended to `reply`;
    // true for a 200 answer.
    bool PostFromCustomPath(QString path, QString body, QString& reply);
    bool PutFromCustomPath(QString path, QString body, QString& reply);

    Isapi_NetworkCapabilities networkCapabilities;
    Isapi_DeviceInfo deviceInfo;
    Isapi_SystemCapabilities systemCapabilities;
    QList<Isapi_StreamingVideoInfo> streamingChannels;
    QList<Isapi_StreamingVideoInfo> streamingProxyChannels;
    QList<Isapi_PTZChannel> ptzChannels;
    Isapi_RacmCapabilities racmCapabilities;
    QDateTime deviceTime;  // the device's wall clock, taken as host local time
    QDateTime hostTime;    // host local time when the device clock was read
    QString timeMode;
    QString timeZone;
    qint64 timeOffset = 0; // ms from deviceTime to hostTime (positive: host ahead)
    QString username = QStringLiteral("");
    QString password = QStringLiteral("");
    QString address = QStringLiteral("");
    int port = 0;          // 0: the HTTP default port
    int timeout = IsapiCommandThread::DefaultTimeoutMs; // deadline of each request, ms

private:
    // Runs one request on its own thread and waits for it; the answer body
    // goes to `reply`. True for a finished 200 answer.
    bool Call(IsapiCommandType type, const QString& path, const QByteArray& body, QByteArray& reply,
              bool streamWindow = false);
    // GET of a document whose root element is one of `roots`; its text goes to `xml`.
    bool GetDocument(const QString& path, const QStringList& roots, QString& xml);
};
