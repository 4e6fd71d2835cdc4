#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/records.h"

class HttpRequestInput;
class HttpRequestWorker;

// What a device-information query reports, in the same fields whatever the
// protocol, so that the main window reads both alike. A protocol fills what
// its answer holds; the other fields keep their values.
struct DeviceIdentity
{
    QDate buildDate;
    QString macAddress;
    QString manufacturer;
    int deviceCode = 0;
    QString model;
    QString deviceName;
    QString firmwareVersion;
    QString hardwareId;
    int id = 0;
    QString serialNumber;
    QString bootVersion;
};

// What every device query over HTTP shares, whatever the protocol: the
// device's address, port, login and token, the request URL, one request per
// run() through the HTTP request layer with only the latest request's answer
// counting, and the reporting of failures. Each protocol base reads a
// transported answer its own way (RESTApi_Uniview_Base: the LAPI JSON
// envelope; RESTApi_Hik_Base: the ISAPI XML body), and each query keeps only
// its path and its parsing.
//
// Contract: GUI thread only. run() returns at once; the answer of the latest
// run() comes later as exactly one signal: signal_error, or the query's
// result signal (signal_success for the device-information queries; the
// ISAPI search sends one result signal per page, and after the last page a
// signal_error when it ended a search the device wanted to go on with). A
// query may need a further request to answer one run() (AskAgain: the ISAPI
// channel lists that a camera keeps at another address); the run still ends
// in one signal. A run() while an earlier request is on its way drops that
// request, whose answer is then never reported (it may come from an old
// address or login). The HTTP workers are children of the query and go once
// their answer has been read; a query that is deleted takes a request on its
// way with it.
class RESTApi_Base : public QObject
{
    Q_OBJECT

public:
    explicit RESTApi_Base(QObject* parent);
    ~RESTApi_Base() override;

    // Composes the request URL into url (the ISAPI search also its body).
    virtual void BuildUrl() = 0;

    // Stores the login, the host as typed, the port and the token for the
    // next run(); a per-channel query's own SetParameters calls this first.
    void SetParameters(QString userName, QString password, QString address, int port, QString deviceToken);
    // One "GET" to the URL that BuildUrl composes, with the stored login (the
    // ISAPI search sends its pages its own way).
    virtual void run();
    QString GetDeviceToken();

    // Largest picture side a stream may report, in pixels; beyond it (or
    // below 0) the value is a device's fault and would only overflow the
    // arithmetic on it.
    static constexpr int MaxPictureSide = 65535;
    // A width or height `what` that a device reports for a stream, as a
    // picture side; 0, with a warning naming the stream, when it is out of
    // range (or not a number).
    static int PictureSide(double value, const QString& what, const QString& streamToken);

    int port = 0;
    QString address;
    QString userName;
    QString password;
    QString deviceToken;
    QString url;

signals:
    // Emitted by the device-information queries' parsing only.
    void signal_success(QString deviceTokenArg);
    // Every failure of every query kind: the network layer's
    // QNetworkReply::NetworkError, or one of the codes of net/queryerrors.h.
    void signal_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg);

public slots:
    // The finished exchange of the latest request: a transport failure goes
    // out as signal_error; otherwise the protocol reads the answer, and an
    // answer it could not use goes out as signal_error with the reason.
    void handle_result(HttpRequestWorker* worker);

protected:
    // Reads a transported answer and emits the result signal; false when the
    // answer gave no result, its reason recorded with Fail.
    virtual bool HandleAnswer(const QByteArray& body) = 0;
    // A request that failed: the network layer's code and text, and the HTTP
    // status when the device answered with one (0 when nothing came). False
    // with the failure recorded to report it (the default reports the
    // network layer's code and text); true when the query took it over.
    virtual bool HandleFailure(int errorCode, const QString& errorText, int httpStatus);
    // From HandleAnswer or HandleFailure: the query is not done, it asks
    // again with a "GET" to the URL BuildUrl composes then. That request is
    // sent once the answer has been handled, as the latest request, and its
    // answer decides what is reported; nothing is reported for this one.
    void AskAgain() { askAgain = true; }

    // "http://" + address, then ":" + port when the port is above 0.
    QString HostUrl() const;
    // Records why an answer gave no result; returns false for "return Fail(...)".
    bool Fail(int code, QString text);
    // Sends the request with the stored login through a new worker, whose
    // answer goes to handle_result; a request still on its way is dropped.
    void Send(HttpRequestInput& input);
    // A "GET" to the URL that BuildUrl composes, through Send.
    void SendGet();

    // The spans of a search result belong to the receiver of the signal that
    // hands them over; with no receiver connected to that signal they are
    // freed here, and the list is emptied.
    template <typename Search, typename Signal>
    static void FreeSpansWithoutReceiver(const Search* search, Signal signal, QList<YVN::EventTimeSpan*>& spans)
    {
        if (search->isSignalConnected(QMetaMethod::fromSignal(signal)))
            return;
        qDeleteAll(spans);
        spans.clear();
    }

private:
    int failureCode = 0;
    QString failureText;
    bool askAgain = false;
    QPointer<HttpRequestWorker> requestInFlight;
};
