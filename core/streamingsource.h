#pragma once

#include <QDataStream>
#include <QList>
#include <QMetaType>
#include <QRect>
#include <QString>
#include <QStringList>

namespace YVN {

// One stream of a video source: above all its RTSP address (without
// credentials) and the encoder settings the device reported.
class MediaProfile
{
public:
    MediaProfile();

    // Resets the profile; the multicast, rate-control and resolution
    // settings are kept.
    void Clear();

    QDataStream& insertToDataStream(QDataStream& stream) const;
    QDataStream& extractFromDataStream(QDataStream& stream);

    QString token;
    QString name;
    int streamType = 0;
    int transportProtocol = 2;
    bool invalidAfterConnect = false;
    bool invalidAfterReboot = false;
    qint64 timeout = 0;
    QString uri;
    bool extraFlag1 = false;
    bool extraFlag2 = false;
    // True when the device reported a width above 0 for this stream.
    bool resolutionValid = false;

    // Video source part.
    QString videoSourceName;
    QString videoSourceLabel;
    QString sourceConfigName;
    QString videoSourceToken;
    int sourceConfigUseCount = 0;
    QString sourceToken;
    QRect bounds;

    // Encoder part.
    QString codecType;
    QString encoderToken;
    QString encoding;
    float quality = 0.0f;
    int govLength = 0;
    QString h264Profile;
    QString multicastIPv4Address;
    QString multicastIPv6Address;
    bool multicastIsIPv6 = false;
    int multicastTTL = 0;
    int multicastPort = 0;
    bool multicastAutoStart = false;
    int bitrateLimit = 0;
    int rateControlSpare = 0;
    // The device's default bit rate for this stream.
    int bitrateDefault = 0;
    int encodingInterval = 0;
    int frameRateLimit = 0;
    QList<int> encoderOptions;
    // The frame rates the device offers for this stream.
    QList<int> frameRates;
    int width = 0;
    int height = 0;
    int sessionTimeout = 0;
    int encoderUseCount = 0;
    int frameRate = 0;
    int bitRate = 0;
    int smartEncodeMode = 0;
    int smoothLevel = 0;

    // Audio and metadata part.
    QString audioSourceToken;
    QString audioSourceName;
    QString audioConfigName;
    QString audioConfigToken;
    int audioUseCount = 0;
    QString audioEncoderName;
    QString audioEncoderToken;
    QString metadataName;
    QString metadataToken;
    bool metadataAnalytics = false;
    int audioBitrate = 0;
    int audioSampleRate = 0;
    bool metadataMulticastAutoStart = false;
    int metadataUseCount = 0;
    QString metadataMulticastAddress;
    qint64 metadataSessionTimeout = 0;
    int metadataMulticastPort = 0;
};

// Pan, tilt and zoom ranges and default speeds of one video source.
class PTZ_BasicInfo
{
public:
    QString token;
    QString configToken;
    QString panTiltSpace;
    float panTiltXMin = 0.0f;
    float panTiltXMax = 0.0f;
    float panTiltYMin = 0.0f;
    float panTiltYMax = 0.0f;
    QString zoomSpace;
    float zoomMin = 0.0f;
    float zoomMax = 0.0f;
    qint64 zoomSpare = 0;
    QString defaultPanTiltSpeedSpace;
    float defaultPanTiltSpeedX = 0.0f;
    float defaultPanTiltSpeedY = 0.0f;
    QString defaultZoomSpeedSpace;
    float defaultZoomSpeedX = 0.0f;
    qint32 speedSpare = 0;
};

// One video source of a device (a camera, or one channel of a recorder) with
// its stream profiles.
class LiveStreamingSource
{
public:
    LiveStreamingSource();

    // Empties token, name, model and the profiles and clears mediaProfile;
    // status, statusText, isPTZ and ptzInfo stay.
    void Clear();

    // Appends a copy unless a profile with the same token (case-sensitive) is
    // already stored.
    void AddToProfiles(YVN::MediaProfile& profile);
    YVN::MediaProfile* GetMediaProfile(QString profileToken);
    YVN::MediaProfile* GetMediaProfile(int index);

    void AddToPTZInfo(YVN::PTZ_BasicInfo& info);
    YVN::PTZ_BasicInfo* GetPTZInfo(QString ptzToken);
    YVN::PTZ_BasicInfo* GetPTZInfo(int index);

    // The address to play: the URI unchanged when the password is empty,
    // otherwise "rtsp://" + user + ":" + password + "@" + the URI without its
    // scheme. User name and password are percent-encoded as RFC 3986
    // user-info; a URI shorter than its "rtsp://" scheme is returned as it is.
    static QString MakeUriWithLogin(QString uri, QString user, QString password);
    // The same for an address on one of the device's own hosts only:
    // deviceHosts holds the device's address as the user configured it and
    // the IP address it resolved to (each a host name or IP address, with or
    // without scheme and port). An address on any other host (one that a
    // device reported, say) is returned unchanged, so it plays without the
    // login, and the reason is logged.
    static QString MakeUriWithLogin(QString uri, QString user, QString password, const QStringList& deviceHosts);

    QDataStream& insertToDataStream(QDataStream& stream) const;
    QDataStream& extractFromDataStream(QDataStream& stream);

    int status = 0;
    QString statusText = QStringLiteral("");
    QString token = QStringLiteral("");
    QString model = QStringLiteral("");
    QString name = QStringLiteral("");
    bool isPTZ = false;
    QList<YVN::MediaProfile> profiles;
    QList<YVN::PTZ_BasicInfo> ptzInfo;
    YVN::MediaProfile mediaProfile;
};

QDataStream& operator<<(QDataStream& stream, const YVN::MediaProfile& profile);
QDataStream& operator>>(QDataStream& stream, YVN::MediaProfile& profile);
QDataStream& operator<<(QDataStream& stream, const YVN::LiveStreamingSource& source);
QDataStream& operator>>(QDataStream& stream, YVN::LiveStreamingSource& source);

} // namespace YVN

Q_DECLARE_METATYPE(YVN::LiveStreamingSource)
Q_DECLARE_METATYPE(YVN::MediaProfile)
Q_DECLARE_METATYPE(YVN::PTZ_BasicInfo)
