#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <QVector>

class QUdpSocket;

// One ProbeMatch of a reply.
struct MatchSpec
{
    QString address;            // endpoint reference, "urn:uuid:..."
    QString types = "dn:NetworkVideoTransmitter tds:Device";
    QString scopes;
    QString xaddrs;
    bool hasXAddrs = true;
    int metadataVersion = 1;
};

// One reply datagram (or a burst of them) sent for each request it answers.
struct ReplySpec
{
    QString on = "probe";       // "probe", "inquiry" or "any"
    QString kind = "match";     // "match", "raw" or "junk"
    QHostAddress from = QHostAddress(QHostAddress::LocalHost);
    QVector<MatchSpec> matches; // kind "match"
    QString relatesTo = "probe";// "probe": the request's MessageID; "none": no header; else the text
    QString text;               // kind "raw"
    int size = 0;               // kind "junk": random bytes
    int repeat = 1;
    int truncate = 0;           // cut each datagram to this many bytes
    int padTo = 0;              // append spaces up to this many bytes
};

struct ResponderConfig
{
    QHostAddress group = QHostAddress(QStringLiteral("239.255.255.250"));
    quint16 port = 3702;
    QString interfaceName = QStringLiteral("lo");
    QVector<ReplySpec> replies;
    int chunk = 64;             // datagrams sent per timer tick
    int intervalMs = 2;         // between ticks

    // Fills the config from a JSON object; false with error set when a value
    // is invalid or would leave the loopback interface.
    bool load(const QJsonObject& json, QString* error);
    static ResponderConfig withDefaultDevice();
};

class Responder : public QObject
{
    Q_OBJECT
public:
    explicit Responder(const ResponderConfig& config, QObject* parent = nullptr);

    // Binds the group port and joins the group on the interface; false with
    // error set on failure.
    bool start(QString* error);
    quint16 port() const;

private slots:
    void readPending();
    void sendChunk();

private:
    struct Outgoing
    {
        QUdpSocket* socket;
        QByteArray datagram;
        QHostAddress to;
        quint16 port;
    };

    void answer(const QString& requestKind, const QString& requestId, const QHostAddress& to, quint16 toPort);
    QByteArray buildDatagram(const ReplySpec& reply, int index, const QString& requestId) const;
    QUdpSocket* socketFrom(const QHostAddress& address);

    ResponderConfig m_config;
    QUdpSocket* m_socket;
    QHash<QString, QUdpSocket*> m_senders;
    QQueue<Outgoing> m_queue;
    QTimer m_timer;
    int m_answered = 0;
};
