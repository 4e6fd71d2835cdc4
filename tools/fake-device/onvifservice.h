#pragma once

#include <functional>

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include "deviceconfig.h"
#include "httpconnection.h"

class QDomElement;
class QXmlStreamWriter;

// The ONVIF side of a fake device: SOAP 1.2 over the device's HTTP server,
// one path per service, written with Qt's XML classes (independently of the
// gSOAP client it tests). Answers carry the namespaces and the element order
// of real devices. A request for an operation that its path's service does
// not offer gets an ActionNotSupported fault, so a request sent to the wrong
// service address shows.
class OnvifService
{
public:
    enum class Verdict { NotNeeded, Missing, Refused, Accepted };

    OnvifService(const DeviceConfig& config, int index);

    void SetPort(quint16 port) { this->port = port; }

    // Local name of the first element of the SOAP body; empty when the body is
    // no SOAP envelope.
    static QString Operation(const QByteArray& body);
    // Operations that real devices answer without a login.
    static bool IsPublic(const HttpRequest& request);

    // The WS-Security UsernameToken of a request, checked against the login:
    // the digest Base64(SHA-1(nonce + created + password)) or the text password.
    Verdict CheckUsernameToken(const HttpRequest& request, QString& detail) const;

    HttpResponse Handle(const HttpRequest& request);

    // A SOAP 1.2 fault: code "env:Sender" or "env:Receiver", ONVIF subcodes
    // ("ter:NotAuthorized", ...), reason text, with the given HTTP status.
    HttpResponse Fault(int httpStatus, const QString& code, const QStringList& subcodes, const QString& reason) const;
    HttpResponse NotAuthorized() const;

private:
    struct Span
    {
        int channel;
        QDateTime start; // UTC
        QDateTime end;
    };
    struct Search
    {
        bool events = false;
        QList<int> channels;   // recordings found
        QList<QPair<Span, bool>> results; // events: span and whether it is the start
        int delivered = 0;
        QDateTime endPoint;
    };

    using Body = std::function<void(QXmlStreamWriter&)>;
    HttpResponse answer(const Body& body) const;

    QString baseUrl() const;
    QString serviceAddress(const QString& service) const;
    QList<int> channels() const;
    QList<Span> spans(int channel) const;
    QString sourceToken(int channel) const;
    QString recordingToken(int channel) const;
    int channelOfRecording(const QString& token) const;
    int channelOfSource(const QString& token) const;
    int channelOfProfile(const QString& token, int* stream) const;

    HttpResponse device(const QString& operation, const QDomElement& request);
    HttpResponse media(const QString& operation, const QDomElement& request);
    HttpResponse media2(const QString& operation, const QDomElement& request);
    HttpResponse deviceIO(const QString& operation, const QDomElement& request);
    HttpResponse ptz(const QString& operation, const QDomElement& request);
    HttpResponse display(const QString& operation, const QDomElement& request);
    HttpResponse events(const QString& operation, const QDomElement& request);
    HttpResponse subscription(const QString& operation, const QDomElement& request);
    HttpResponse recording(const QString& operation, const QDomElement& request);
    HttpResponse search(const QString& operation, const QDomElement& request);
    HttpResponse replay(const QString& operation, const QDomElement& request);

    HttpResponse configurations(const QString& ns, const QString& op) const;
    HttpResponse searchResults(const QDomElement& request, bool events);
    HttpResponse invalidToken(const QString& what) const;
    HttpResponse notSupported() const;

    // Writers of the shared schema types.
    void writeCapabilities(QXmlStreamWriter& w) const;
    void writeVideoSourceConfiguration(QXmlStreamWriter& w, const QString& element, int channel) const;
    void writeVideoEncoderConfiguration(QXmlStreamWriter& w, const QString& element, int channel, int stream) const;
    void writeVideoEncoder2Configuration(QXmlStreamWriter& w, const QString& element, int channel, int stream) const;
    void writeAudioEncoderConfiguration(QXmlStreamWriter& w, const QString& element, int channel) const;
    void writePtzConfiguration(QXmlStreamWriter& w, const QString& element, int channel) const;
    void writeMulticast(QXmlStreamWriter& w, int stream) const;
    void writeProfile(QXmlStreamWriter& w, int channel, int stream) const;
    void writeMedia2Profile(QXmlStreamWriter& w, int channel, int stream, const QStringList& types) const;
    void writeRecordingSource(QXmlStreamWriter& w, const QString& element, int channel) const;
    void writeRecordingInformation(QXmlStreamWriter& w, const QString& element, int channel) const;
    void writeEvent(QXmlStreamWriter& w, const Span& span, bool start) const;

    const DeviceConfig& config;
    int index;
    quint16 port = 0;
    int nextSearch = 1;
    int nextSubscription = 1;
    QMap<QString, Search> searches;
    QMap<QString, bool> subscriptions; // path -> paused
};
