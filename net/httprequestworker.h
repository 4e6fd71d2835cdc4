#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// How the variables and files of a request travel.
enum HttpRequestBodyLayout {
    NotSet = 0,
    QueryString = 1,    // variables appended to the URL
    UrlEncodedForm = 2, // variables form an application/x-www-form-urlencoded body
    MultipartForm = 3   // variables and files form a multipart/form-data body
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
};

// Sends one HttpRequestInput through its own network manager, answers the
// server's authentication challenge once with the stored credentials and
// announces the finished exchange with on_execution_finished(this).
class HttpRequestWorker : public QObject
{
    Q_OBJECT

public:
    // Largest answer body the worker reads; a larger answer is aborted.
    static constexpr qint64 MaxResponseBytes = 16 * 1024 * 1024;

    QList<QByteArray> responseHeaderNames;
    QByteArray responseBody;
    int errorCode = 0;
    QString errorText;
    QMap<QString, QString> responseHeaders;
    int httpStatusCode = 0;
    QNetworkAccessManager* manager = nullptr;
    QString userName;
    QString password;

    explicit HttpRequestWorker(QObject* parent = nullptr);

    void SetCredentials(QString userName, QString password);
    // Whole-request deadline in milliseconds (0: none). A request still running
    // at the deadline ends with QNetworkReply::TimeoutError.
    void SetTimeout(int ms);
    int Timeout() const { return timeoutMs; }

    void execute(HttpRequestInput* input);
    QString http_attribute_encode(QString attributeName, QString value);

    // Deadline given to every new worker; 30000 ms unless changed.
    static void SetDefaultTimeout(int ms);
    static int DefaultTimeout();

    // The text with the user-info part of every URL in it replaced by "***".
    static QString MaskCredentials(QString text);

signals:
    void on_execution_finished(HttpRequestWorker* worker);

public slots:
    void on_manager_finished(QNetworkReply* reply);
    void provideAuthentication(QNetworkReply* reply, QAuthenticator* ator);

private slots:
    void slot_ready_read();
    void slot_timeout();

private:
    enum class Abort { None, TooLarge, TimedOut };

    QTimer* deadline = nullptr;
    QNetworkReply* currentReply = nullptr;
    QByteArray sendBuffer;
    int timeoutMs = 0;
    Abort abortReason = Abort::None;
    bool authenticationAnswered = false;
    bool finished = false;
};
