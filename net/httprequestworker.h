#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

#include "net/answerbuffer.h"
#include "net/httplogin.h"

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// How the variables and files of a request travel.
enum HttpRequestBodyLayout {
    NotSet = 0,
    QueryString = 1,    // variables appended to the URL
    UrlEncodedForm = 2, // variables form an application/x-www-form-urlencoded body
    MultipartForm = 3,  // variables and files form a multipart/form-data body
    JsonBody = 4        // the JSON text is the body (application/json); variables go to the URL
};

// One file to upload in a multipart body.
class HttpRequestFilePart
{
public:
    QString fieldName;
    QString localFilePath;
    QString uploadFileName;
    QString contentType;
};

// Plain description of one HTTP request.
class HttpRequestInput
{
public:
    QString xmlBody;
    // The body of a JSON request, sent byte for byte (see add_json).
    QByteArray jsonBody;
    QString url;
    QString httpMethod;
    HttpRequestBodyLayout bodyLayout;
    QMap<QString, QString> variables;
    QList<HttpRequestFilePart> files;

    HttpRequestInput();
    HttpRequestInput(QString url, QString method);

    void initialize();
    void add_var(QString name, QString value);
    void add_file(QString fieldName, QString localFilePath, QString uploadFileName, QString contentType);
    void add_xml(QString xml);
    // Makes the request a JSON one: the text, encoded as UTF-8, is the body,
    // with the Content-Type "application/json"; the layout becomes JsonBody
    // (unless files make it a multipart one).
    void add_json(QString json);
};

// Sends one HttpRequestInput through the network manager that its thread's
// workers share, answers the server's authentication challenge with its own
// stored credentials and announces the finished exchange with
// on_execution_finished(this).
//
// The announcement follows the finished reply from the event loop: exchanges
// that finish together are announced in slices of a few milliseconds, in the
// order they finished, so that a burst of answers does not hold the thread
// for as long as all their receivers take.
//
// The shared manager (CurlNetworkManager: libcurl driven by the thread's
// event loop) counts every byte of an answer, whatever its framing, and cuts
// it off at MaxResponseBytes; it leaves authentication to the caller: a login
// kept by the manager would answer for the next worker too. A challenge ends
// the reply with QNetworkReply::AuthenticationRequiredError, and the worker
// answers a Basic or Digest one itself, by sending the request once more
// with an "Authorization" header made from its own credentials; an excerpt
// of the challenge's body goes to the debug log. (A request that goes to
// Qt's own handling, which no "http" or "https" address does, reuses no
// login Qt cached: QNetworkRequest::AuthenticationReuseAttribute = Manual.)
//
// Logins kept per thread (HttpLoginStore): once a device accepted an
// answer, the thread's next requests with the same credentials carry their
// answer at once (Digest from a free state of the device's, each held by one
// request at a time so that its counts reach the device in order; Basic as
// it is), one request per answer. A 401 is answered from the challenge it
// brought, and once more only after a stale nonce; when the device refused
// the answer to the challenge the request brought itself, the request ends
// with QNetworkReply::AuthenticationRequiredError and the device's
// acceptance of the credentials goes. So a password the device never
// accepted is never sent ahead, a wrong one costs exactly two requests a
// query, and a request goes out at most HttpLoginStore::MaxSends times. A
// request that finds no free state while HttpLoginStore::MaxFlying of the
// device's requests are on their way (it would wait for a connection
// anyway) waits for the next one freed; the deadline counts the wait.
class HttpRequestWorker : public QObject
{
    Q_OBJECT

public:
    // Largest answer the worker reads, everything from its status line to
    // the end of its body counted; a larger answer is aborted.
    static constexpr qint64 MaxResponseBytes = 16 * 1024 * 1024;

    QList<QByteArray> responseHeaderNames;
    // The answer's body, once the exchange has ended (BodyBytesRead tells
    // how far the reading has come before).
    QByteArray responseBody;
    int errorCode = 0;
    QString errorText;
    QMap<QString, QString> responseHeaders;
    int httpStatusCode = 0;
    // The shared network manager of the worker's request (SharedManager),
    // set by execute.
    QNetworkAccessManager* manager = nullptr;
    QString userName;
    QString password;

    explicit HttpRequestWorker(QObject* parent = nullptr);
    // A request still on its way is aborted.
    ~HttpRequestWorker() override;

    void SetCredentials(QString userName, QString password);
    // Whole-request deadline in milliseconds (0: none). A request still running
    // at the deadline ends with QNetworkReply::TimeoutError. The time the
    // shared manager held its answer back, while large answers of other
    // devices were read, does not count (CurlNetworkManager::HeldBackMs).
    void SetTimeout(int ms);
    int Timeout() const { return timeoutMs; }

    void execute(HttpRequestInput* input);
    // How much of the answer's body has been read so far.
    qint64 BodyBytesRead() const { return bodyRead.size() + responseBody.size(); }
    QString http_attribute_encode(QString attributeName, QString value);

    // Deadline given to every new worker; 30000 ms unless changed.
    static void SetDefaultTimeout(int ms);
    static int DefaultTimeout();

    // The network manager the calling thread's workers share. It is made on
    // first use and released when the thread or the application ends. A reply
    // reports to the worker that is the originating object of its request
    // (QNetworkRequest::setOriginatingObject).
    static QNetworkAccessManager* SharedManager();

    // The calling thread's workers forget the logins their devices accepted
    // (HttpLoginStore): the next request to each device starts from a
    // challenge again.
    static void ForgetLogins();

signals:
    // The worker itself, with its result fields filled. It stays its parent's
    // (the query that made it); the receiver reads it during the call and may
    // release it with deleteLater.
    void on_execution_finished(HttpRequestWorker* worker);

public slots:
    void on_manager_finished(QNetworkReply* reply);
    // Never reached for "http" and "https" addresses: curl ends a challenge
    // as a finished reply, which on_manager_finished answers.
    void provideAuthentication(QNetworkReply* reply, QAuthenticator* ator);

private slots:
    void slot_ready_read();
    void slot_timeout();

private:
    enum class Abort { None, TooLarge, TimedOut };

    // Sends the request by the method of the current exchange.
    void Send(const QNetworkRequest& request);
    // The request goes out the first time, with an answer made ahead when
    // the thread's login store has one (or waits for one of its device's
    // challenges).
    void SendFirst();
    // Sends the request once more with this "Authorization" value.
    void SendAgain(const QByteArray& authorization);
    // The reply is a 401: answers it, or returns false when the request
    // ends with it.
    bool AnswerChallenge(QNetworkReply* reply);
    // Acts on the login store's verdict; false when the request ends.
    bool Follow(HttpLoginStore::Verdict verdict, const QByteArray& authorization, const QString& where);
    // Ends the exchange with the reply (null: nothing was on its way) and
    // announces it.
    void Finish(QNetworkReply* reply);
    // The finished exchange goes to on_execution_finished from the event loop.
    void Announce();
    void slot_meta_data();

    // The body as it is read, in blocks (see AnswerBuffer); it becomes
    // responseBody in one piece when the exchange ends, unless it was cut
    // off at the cap.
    AnswerBuffer bodyRead;
    QTimer* deadline = nullptr;
    QPointer<QNetworkReply> currentReply;
    QNetworkRequest sentRequest;
    QString sentMethod;
    QByteArray sendBuffer;
    int timeoutMs = 0;
    Abort abortReason = Abort::None;
    // How much of the time the manager held the current reply back the
    // deadline has already been moved on by (slot_timeout).
    qint64 heldCredited = 0;
    bool finished = false;
    // What the thread's login store knows of this request.
    HttpLoginStore::Ticket ticket;
};
