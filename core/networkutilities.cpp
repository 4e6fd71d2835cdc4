#include "core/networkutilities.h"
#include "core/logging.h"

#include <QHostInfo>
#include <QRegularExpression>
#include <QNetworkInterface>

namespace YVN {

QString TranslateNetworkResultCode(QNetworkReply::NetworkError error)
{
    switch (static_cast<int>(error)) {
    case 0: return QStringLiteral("No Error");
    case 1: return QStringLiteral("Connection Refused");
    case 2: return QStringLiteral("Remote Host Closed");
    case 3: return QStringLiteral("Host Not Found");
    case 4: return QStringLiteral("Connection Timeout");
    case 5: return QStringLiteral("Operation Canceled");
    case 6: return QStringLiteral("Ssl Handshake Failed");
    case 7: return QStringLiteral("Temporary Network Failure");
    case 8: return QStringLiteral("Network Session Failed");
    case 9: return QStringLiteral("Background Request Not Allowed");
    case 10: return QStringLiteral("Too Many Redirects");
    case 11: return QStringLiteral("Insecure Redirect");
    case 99: return QStringLiteral("Unknown Network");
    case 101: return QStringLiteral("Proxy Connection Refused");
    case 102: return QStringLiteral("Proxy Connection Closed");
    case 103: return QStringLiteral("Proxy Not Found");
    case 104: return QStringLiteral("Proxy Timeout");
    case 105: return QStringLiteral("Proxy Authentication Required");
    case 199: return QStringLiteral("Unknown Proxy");
    case 201: return QStringLiteral("Content Access");
    case 202: return QStringLiteral("Content Operation Not Permitted");
    case 203: return QStringLiteral("Content Not Found");
    case 204: return QStringLiteral("Authentication Required");
    case 205: return QStringLiteral("Content Re-Send");
    case 206: return QStringLiteral("Content Conflict");
    case 207: return QStringLiteral("Content Gone");
    case 299: return QStringLiteral("Unknown Content");
    case 301: return QStringLiteral("Protocol Unknown");
    case 302: return QStringLiteral("Protocol Invalid Operation");
    case 399: return QStringLiteral("Protocol Failure");
    case 401: return QStringLiteral("Internal Server Error");
    case 402: return QStringLiteral("Operation Not Implemented");
    case 403: return QStringLiteral("Service Unavailable");
    case 499: return QStringLiteral("Unknown Server");
    default: return QStringLiteral("Unknown Error");
    }
}

bool ResolveHostAddress(QString host, QString& ip)
{
    const QHostInfo info = QHostInfo::fromName(host);
    ip = QString();
    if (info.error() == QHostInfo::HostNotFound) {
        qCWarning(lcCore) << "Error Host lookup - QHostInfo::HostNotFound!";
        return false;
    }
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        qCWarning(lcCore) << "Error Host lookup - QHostInfo::UnknownError!";
        return false;
    }
    const QHostAddress first = info.addresses().first();
    qCDebug(lcCore) << "Host lookup - first result=" << first;
    ip.append(first.toString());
    return true;
}

bool SplitHostAndPort(const QString& address, QString& host, int& port)
{
    QString authority = address;
    // A path, query or fragment ends the host part (a plain scan: this runs
    // for every request object a device gets).
    for (int i = 0; i < authority.size(); ++i) {
        const QChar c = authority.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
            authority.truncate(i);
            break;
        }
    }

    QString hostPart = authority;
    QString portText;
    bool hasPort = false;
    if (authority.startsWith(QLatin1Char('['))) {
        const int close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        hostPart = authority.left(close + 1);
        const QString rest = authority.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            hasPort = true;
            portText = rest.mid(1);
        }
    } else if (authority.count(QLatin1Char(':')) == 1) {
        const int colon = authority.indexOf(QLatin1Char(':'));
        hostPart = authority.left(colon);
        hasPort = true;
        portText = authority.mid(colon + 1);
    }

    int number = -1;
    if (hasPort) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        bool ok = false;
        number = portText.toInt(&ok, 10);
        if (!digits.match(portText).hasMatch() || !ok || number < 1 || number > 65535)
            return false;
    }
    host = hostPart;
    port = number;
    return true;
}

void EnumerateLocalIps(QList<QNetworkAddressEntry>& entries)
{
    entries.clear();
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        qCDebug(lcCore) << "Interface '" << iface.hardwareAddress() << "'";
        const auto addressEntries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : addressEntries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            qCDebug(lcCore) << "ip=" << entry.ip() << ", subnet=" << entry.netmask();
            entries.append(entry);
        }
    }
}

QByteArray HttpRequestTarget(const QUrl& url)
{
    QUrl target = url;
    QUrl::FormattingOptions format = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    return target.toEncoded(format);
}

} // namespace YVN
