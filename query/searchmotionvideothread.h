#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <vector>

#include "net/isapisearchpaging.h"

#include "core/records.h"

class HttpRequestWorker;
class QAuthenticator;
class QNetworkReply;
class YVN_OnvifDeviceManagement;
struct tt__FindEventResult;

// Searches the recordings of one video source of one device on a thread of
// its own and reports the recorded spans: ISAPI in pages through HikISAPILib,
// LAPI in one records request, any other protocol over ONVIF (the recording
// events of the source's recordings in the search window, paired into spans;
// the source token is the ONVIF video source token, e.g. "VideoSource_1").
//
// Use: construct (no parent), SetLoginInfo, set startTime and endTime, connect
// the signals, start(). Members must not be changed while the thread runs.
//
// Look-ups: run() first emits signal_getDeviceInfo and signal_getDeviceLogin
// from the worker's own thread; their receiver fills the reference arguments
// before the emit returns. A receiver living on another thread (the main
// window, which owns the device table) must be connected with
// Qt::BlockingQueuedConnection, so that it answers on its own thread while
// the worker waits; never with a direct connection (the receiver would read
// the device table from the worker thread while the GUI thread changes it).
// A look-up without a receiver leaves the values of SetLoginInfo.
//
// Results: each run ends with exactly one of signal_searchCompleted() (the
// search went through) or signal_error(details) (it did not). Before that,
// signal_searchResultList hands over the spans found (ISAPI: all pages at
// once; LAPI: the records of the reply; also an empty list after a search
// that went through, and the spans of the pages that came before a failed
// page). The spans are heap objects and the receiver owns them: it must
// delete them; the worker keeps no pointer to them.
//
// Lifetime: end a search early with requestInterruption() (checked between
// pages) and delete the worker after finished(), e.g. with deleteLater().
// The destructor waits for a running search, delivering the calls queued to
// its own thread meanwhile, so a blocked look-up answered by that thread
// cannot dead-lock it.
class SearchMotionVideoThread : public QThread
{
    Q_OBJECT

public:
    // Pages an ISAPI search asks for at most; a device still answering "MORE"
    // after that many pages is reported as an error, as is every other end
    // that IsapiSearchPaging puts to a "MORE". The ONVIF result pages are
    // bounded the same way (and end at the first page without results).
    static constexpr int MaxPages = IsapiSearchPaging::MaxPages;

    SearchMotionVideoThread(QString deviceToken, QString sourceToken, QString protocol, int gridIndex);
    ~SearchMotionVideoThread() override;

    void SetLoginInfo(QString username, QString password, QString address, int port);

    // LAPI: asks the device for the snapshot address of a motion alarm at
    // `time` (seconds since the epoch) and waits for the answer; the answer
    // body goes to `reply`. True for a 200 answer.
    bool run_Lapi_Snapshot(int time, QByteArray& reply);

    int gridIndex;
    int maxResults = 100;  // ISAPI page size
    QString address;
    int port = 0;          // 0: the HTTP default port
    QString deviceToken;
    QString sourceToken;   // ISAPI and LAPI channel
    QString username;
    QString password;
    QString protocol;      // "isapi", "lapi" (ignoring case) or anything else (ONVIF)
    QStringList trackIds;  // ISAPI track ids of the latest run: the source's channel + "01"
    QDateTime startTime;   // search window, set by the caller before start()
    QDateTime endTime;
    int requestTimeout = 10000; // deadline of each request (ONVIF: of each call), ms

public slots:
    void downloadProgress(qulonglong current_position, qulonglong total_size);
    void slotAuthenticationRequired(QNetworkReply*, QAuthenticator* authenticator);

signals:
    void signal_error(QString errorDetailsArg);
    // The receiver owns the spans.
    void signal_searchResultList(QString deviceTokenArg, QString sourceTokenArg, int gridIndexArg,
                                 QList<YVN::EventTimeSpan*> eventsArg);
    // Emitted from the worker thread; connect with Qt::BlockingQueuedConnection
    // (see the class comment).
    void signal_getDeviceInfo(QString tokenArg, QString& ddnsUrlArg, QString& ipArg, int& portArg, QString& protocolArg);
    bool signal_getDeviceLogin(QString tokenArg, QString& usernameArg, QString& passwordArg);
    // Declared for receivers of the search family; not emitted.
    void signal_searchResult(QString deviceTokenArg, QString sourceTokenArg, int gridIndexArg, YVN::EventType eventTypeArg,
                             QString fileNameArg, QDateTime startTimeArg, QDateTime endTimeArg);
    void signal_searchCompleted();
    // Declared for receivers of the search family; not emitted.
    void signal_channelSummaryInfo(QString deviceTokenArg, QString sourceTokenArg, int monthArg, int yearArg,
                                   QByteArray daysInMonthSummaryArg);

protected:
    void run() override;

private:
    void run_Isapi();
    void run_Lapi();
    void run_Onvif();
    // One ONVIF event search over [from, to] in the scope, its result pages
    // appended to `results` (the caller owns them); false when the search
    // could not be started.
    bool OnvifEventSearch(YVN_OnvifDeviceManagement& client, const QDateTime& from, const QDateTime& to,
                          int maxMatches, const std::vector<QString>& scope, std::vector<tt__FindEventResult*>& results);
    // Turns a finished records request into spans and emits them; false (with
    // the reason in `error`) when the answer is no records answer.
    bool ProcessEvents_Lapi(const HttpRequestWorker& reply, QString& error);
    // "/LAPI/V1.0/Channels/" + the source token (percent-encoded) + `rest`.
    QString LapiPath(const QString& rest) const;
    // Sends a GET through the shared HTTP layer and waits for it on this
    // thread (by its deadline); false when the request could not be made.
    bool LapiGet(const QString& path, HttpRequestWorker& worker);
};
