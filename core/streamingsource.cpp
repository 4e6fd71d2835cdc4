#include "core/streamingsource.h"
#include "core/logging.h"

#include "core/liststream_p.h"

#include <QHostAddress>
#include <QUrl>

namespace YVN {

MediaProfile::MediaProfile() = default;

void MediaProfile::Clear()
{
    token = QStringLiteral("");
    name = QStringLiteral("");
    streamType = 0;
    transportProtocol = 2;
    invalidAfterConnect = false;
    invalidAfterReboot = false;
    timeout = 0;
    uri = QStringLiteral("");
    extraFlag1 = false;
    extraFlag2 = false;
    resolutionValid = false;

    videoSourceName = QStringLiteral("");
    videoSourceLabel = QStringLiteral("");
    sourceConfigName = QStringLiteral("");
    videoSourceToken = QStringLiteral("");
    sourceConfigUseCount = 0;
    sourceToken = QStringLiteral("");
    bounds = QRect();

    codecType = QStringLiteral("");
    encoderToken = QStringLiteral("");
    encoding = QStringLiteral("");
    quality = 0.0f;
    // Multicast, rate control, resolution and GOP settings are kept.
    sessionTimeout = 0;
    encoderUseCount = 0;
    frameRate = 0;
    bitRate = 0;
    smartEncodeMode = 0;
    smoothLevel = 0;

    audioSourceToken = QStringLiteral("");
    audioSourceName = QStringLiteral("");
    audioConfigName = QStringLiteral("");
    audioConfigToken = QStringLiteral("");
    audioUseCount = 0;
    audioEncoderName = QStringLiteral("");
    audioEncoderToken = QStringLiteral("");
    metadataUseCount = 0;
    metadataMulticastAddress = QStringLiteral("");
    metadataSessionTimeout = 0;
    metadataMulticastPort = 0;
}

QDataStream& MediaProfile::insertToDataStream(QDataStream& stream) const
{
    stream << token << name << qint32(streamType) << qint32(transportProtocol)
           << invalidAfterConnect << invalidAfterReboot << timeout << uri
           << extraFlag1 << extraFlag2;
    return stream;
}

QDataStream& MediaProfile::extractFromDataStream(QDataStream& stream)
{
    qint32 type = 0;
    qint32 transport = 0;
    stream >> token >> name >> type >> transport >> invalidAfterConnect >> invalidAfterReboot
           >> timeout >> uri >> extraFlag1 >> extraFlag2;
    streamType = type;
    transportProtocol = transport;
    return stream;
}

LiveStreamingSource::LiveStreamingSource() = default;

void LiveStreamingSource::Clear()
{
    token = QStringLiteral("");
    name = QStringLiteral("");
    model = QStringLiteral("");
    mediaProfile.Clear();
    profiles.clear();
}

void LiveStreamingSource::AddToProfiles(MediaProfile& profile)
{
    if (GetMediaProfile(profile.token) == nullptr)
        profiles.append(profile);
}

MediaProfile* LiveStreamingSource::GetMediaProfile(QString profileToken)
{
    for (MediaProfile& profile : profiles) { // non-const access detaches first
        if (profile.token == profileToken)
            return &profile;
    }
    return nullptr;
}

MediaProfile* LiveStreamingSource::GetMediaProfile(int index)
{
    if (index < 0 || index >= profiles.size())
        return nullptr;
    return &profiles[index];
}

void LiveStreamingSource::AddToPTZInfo(PTZ_BasicInfo& info)
{
    if (GetPTZInfo(info.token) == nullptr)
        ptzInfo.append(info);
}

PTZ_BasicInfo* LiveStreamingSource::GetPTZInfo(QString ptzToken)
{
    for (PTZ_BasicInfo& info : ptzInfo) {
        if (info.token == ptzToken)
            return &info;
    }
    return nullptr;
}

PTZ_BasicInfo* LiveStreamingSource::GetPTZInfo(int index)
{
    if (index < 0 || index >= ptzInfo.size())
        return nullptr;
    return &ptzInfo[index];
}

QString LiveStreamingSource::MakeUriWithLogin(QString uri, QString user, QString password)
{
    static const int schemeLength = int(qstrlen("rtsp://"));
    if (password.isEmpty())
        return uri;
    if (uri.size() < schemeLength) {
        qCWarning(lcCore) << Q_FUNC_INFO << ", ERROR: address too short for a login, left as it is:" << uri;
        return uri;
    }
    // Every character outside the RFC 3986 unreserved set is percent-encoded,
    // so "@", ":", "/" or "#" in a login cannot change the host.
    const QString userInfo = QString::fromLatin1(QUrl::toPercentEncoding(user)) + ":"
                             + QString::fromLatin1(QUrl::toPercentEncoding(password));
    return QStringLiteral("rtsp://") + userInfo + "@" + uri.mid(schemeLength);
}

namespace {

// The host of an address, a host name or an IP address, for comparing: IP
// addresses in their canonical form, names in lower case; empty when there
// is none.
QString comparableHost(const QString& text)
{
    const QString trimmed = text.trimmed();
    QString host = trimmed;
    const QHostAddress direct(trimmed);
    if (direct.isNull())
        host = QUrl(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("//") + trimmed).host();
    const QHostAddress address(host);
    return address.isNull() ? host.toLower() : address.toString();
}

} // namespace

QString LiveStreamingSource::MakeUriWithLogin(QString uri, QString user, QString password,
                                              const QStringList& deviceHosts)
{
    if (password.isEmpty())
        return uri;
    const QString host = comparableHost(uri);
    for (const QString& deviceHost : deviceHosts) {
        if (!host.isEmpty() && host == comparableHost(deviceHost))
            return MakeUriWithLogin(uri, user, password);
    }
    qCWarning(lcCore).noquote() << "The stream address" << MaskUrlCredentials(uri) << "is on"
                                << (host.isEmpty() ? QStringLiteral("no host") : QStringLiteral("host ") + host)
                                << "instead of the device's (" + MaskUrlCredentials(deviceHosts.join(QStringLiteral(", ")))
                                       + "): it is played without the login, which goes to the device only";
    return uri;
}

QDataStream& LiveStreamingSource::insertToDataStream(QDataStream& stream) const
{
    stream << token << name << model;
    mediaProfile.insertToDataStream(stream);
    stream << profiles;
    return stream;
}

QDataStream& LiveStreamingSource::extractFromDataStream(QDataStream& stream)
{
    stream >> token >> name >> model;
    mediaProfile.extractFromDataStream(stream);
    detail::ReadList(stream, profiles);
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const MediaProfile& profile)
{
    return profile.insertToDataStream(stream);
}

QDataStream& operator>>(QDataStream& stream, MediaProfile& profile)
{
    return profile.extractFromDataStream(stream);
}

QDataStream& operator<<(QDataStream& stream, const LiveStreamingSource& source)
{
    return source.insertToDataStream(stream);
}

QDataStream& operator>>(QDataStream& stream, LiveStreamingSource& source)
{
    return source.extractFromDataStream(stream);
}

} // namespace YVN
