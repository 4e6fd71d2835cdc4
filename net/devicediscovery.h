#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDomElement>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QString>
#include <QStringList>

class QUdpSocket;

// One device found on the local network.
class DiscoverdDevice
{
public:
    // Drag-and-drop format of the record's stream form.
    static constexpr const char* MimeType = "yvn:onvif_discovereddevice";

    DiscoverdDevice();
    DiscoverdDevice(const DiscoverdDevice& other);
    DiscoverdDevice& operator=(const DiscoverdDevice& other);

    void insertToDataStream(QDataStream& stream) const;
    void extractFromDataStream(QDataStream& stream);

    // The drag payload: the stream form at the stream version of Qt 5.12.
    QByteArray toPayload() const;
    // Reads a drag payload into device; false, with device left at its
    // defaults, when the payload is cut short or corrupt.
    static bool fromPayload(const QByteArray& payload, DiscoverdDevice& device);

    int channelCount;
    // The service port from the first address in XAddrs (the extended
    // readers: "HttpPort", XAddrs); 0 when none, or when the reply's number
    // is no port (outside 1-65535). Likewise commandPort.
    int port;
    QHostAddress address;   // sender of the reply
    QString serial;
    QString ip;             // sender address as text: the key of a discovered device
    QString gateway;
    int type;
    QString MAC;
    QString name;
    QString model;
    QString version;
    QString manufacturer;
    QString xaddrs;         // the XAddrs text as announced
    int commandPort;
};

QDataStream& operator<<(QDataStream& stream, const DiscoverdDevice& device);
QDataStream& operator>>(QDataStream& stream, DiscoverdDevice& device);

Q_DECLARE_METATYPE(DiscoverdDevice)

// First element found by following the first element child of each level
// whose tag name contains part (ignoring case); null when a level has none.
QDomElement DrillElementsForPartialMatch(QDomNode node, QString part);

// Finds cameras and recorders by a WS-Discovery Probe sent by UDP multicast.
class DeviceDiscovery : public QObject
{
    Q_OBJECT
public:
    // Replies are read only up to this size; larger datagrams are dropped.
    static constexpr int MaxDatagramSize = 32 * 1024;
    // At most this many devices (pairs of sender address and service port)
    // are kept; replies from further devices are dropped.
    static constexpr int MaxDiscoveredDevices = 1024;

    explicit DeviceDiscovery(QObject* parent = nullptr);
    ~DeviceDiscovery() override;

    // Sends one Probe for network video transmitters to the discovery group;
    // every matching reply is then reported by signal_deviceDiscovered.
    void Probe();

    // Extended probe: sends three inquiries from localIp to the group at port
    // and reads the answers for about ten seconds while processing events.
    void Probe(QString localIp, int port);
    void EnumerateLocalIps();

    // Fills device from the scopes and XAddrs of a WS-Discovery reply.
    bool parseGeneric(QByteArray reply, DiscoverdDevice* device);
    bool parseHik(QByteArray reply, DiscoverdDevice* device);
    bool parseUniview(QByteArray reply, DiscoverdDevice* device);

    // Keeps device (taking ownership) unless a kept record has the same
    // address and port or the list is full; true when kept. A record that is
    // not kept stays the caller's.
    bool addDiscoveredDevice(DiscoverdDevice* device);
    DiscoverdDevice* getDiscoveredDevice(QHostAddress address, int port);
    int discoveredDeviceCount() const;

    // The MessageID of the last Probe sent; empty before the first.
    QString probeMessageId() const;

    // For tests only: the multicast group and port that probes go to, in
    // place of 239.255.255.250:3702. Refused unless group is an IPv4
    // multicast address and port is not 0.
    bool setDiscoveryEndpoint(const QHostAddress& group, quint16 port);

signals:
    void finished();
    void signal_error(QString err);
    // The receiver gets the record during the call and copies what it keeps.
    void signal_deviceDiscovered(DiscoverdDevice& device);

public slots:
    void process();
    void slot_onReadyRead();
    bool isLocalIp(QHostAddress address);

private:
    bool joinGroup(QUdpSocket* socket);
    void rememberProbeId(const QString& messageId);
    bool isOurProbeId(const QString& messageId) const;
    // Reads one pending datagram of socket; false when it was dropped.
    bool readDatagram(QUdpSocket* socket, QByteArray& datagram, QHostAddress& sender, quint16& senderPort);
    void handleReply(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort);
    void reportDevice(DiscoverdDevice* device);
    void readExtendedAnswers(int port);

    // Owned: the records addDiscoveredDevice kept, freed by process() and the destructor.
    QList<DiscoverdDevice*> discoveredDevices;
    QUdpSocket* udpSocket;
    QUdpSocket* udpSocket2;
    QList<QNetworkAddressEntry> localIps;

    QHostAddress m_group;
    quint16 m_port;
    QStringList m_probeIds;     // MessageIDs of our recent probes
    QHash<QUdpSocket*, QHostAddress> m_joinedGroups;
    bool m_listFullReported = false;
    bool m_extendedProbeRunning = false;   // its loop reads the socket itself
};
