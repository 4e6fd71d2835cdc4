/*
 * Passive value types with public fields and in-class defaults; they have no methods and share no
 * state, so parsers write them and callers read them. Several nest: a search result owns its list
 * of match items, a streaming channel owns one video record, device capabilities own a system
 * record, and network capabilities own WPS, SNMP and GB28181 records and a list of interfaces. The
 * search result and its items also drive paging, where IsapiSearchPaging reads the status text,
 * the counts and the first and last match of each page.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Plain records filled by the ISAPI parsers of HikProtocolUtility. A new
// record holds null strings, 0, false and empty lists.

class Isapi_SearchMatchItem
{
public:
    QString sourceID;
    // trackID, playbackURI, startTime and endTime of a page's first and last item make up the key
    // by which IsapiSearchPaging spots a repeated page; an invalid QDateTime becomes an empty
    // string there, so items that differ only in unset times count as the same.
    QString trackID;
    QDateTime startTime;
    QDateTime endTime;
    QString contentType;
    QString codecType;
    QString playbackURI;
    QStringList metadataDescriptors;
};

class Isapi_CMSearchResult
{
public:
    // numOfMatches is what the paging adds to the position; 0 or less together with status MORE
    // ends the search rather than asking for the same page again.
    int numOfMatches = 0;
    QString searchID;
    QString responseStatus;
    // responseStatusStrg, not responseStatus, is the field compared with "MORE", ignoring case;
    // any other text, empty included, means the device is done.
    QString responseStatusStrg;
    // Nothing ties the size of this list to numOfMatches; when it is empty the paging skips the
    // repeat check and keeps the previous page's key.
    QList<Isapi_SearchMatchItem> matchList;
    // "totalMatches", which some firmware sends with every page: the matches
    // of the whole search. -1 when the answer has none.
    int totalMatches = -1;
};

class Isapi_VideoInfo
{
public:
    bool enabled = false;
    QString dynVideoInputChannelID;
    QString videoInputChannelID;
    QString videoCodecType;
    QString videoScanType;
    int videoResolutionWidth = 0;
    int videoResolutionHeight = 0;
    QString videoQualityControlType;
    int constantBitRate = 0;
    int fixedQuality = 0;
    int vbrUpperCap = 0;
    int vbrLowerCap = 0;
    int maxFrameRate = 0;
    int keyFrameInterval = 0;
    QString snapShotImageType;
    QString h264Profile;
    int govLength = 0;
    QStringList packetTypes;
    int smoothing = 0;
};

class Isapi_StreamingVideoInfo
{
public:
    QString id;
    QString channelName;
    // This flag and video.enabled are separate fields with separate defaults; neither is derived
    // from the other in this code.
    bool enabled = false;
    Isapi_VideoInfo video;
};

class Isapi_InputProxyChannel
{
public:
    QString id;
    QString name;
    QString proxyProtocol;
    QString addressingFormatType;
    QString ipAddress;
    int managePortNo = 0;
    int srcInputPort = 0;
    QString userName;
    QString connMode;
    QString streamType;
    QString deviceID;
    bool enableAnr = false;
};

class Isapi_PTZChannel
{
public:
    QString id;
};

class Isapi_DeviceInfo
{
public:
    // Unlike most records here, the strings of this one and of Isapi_RecordTrack start empty but
    // not null, so isNull() is false on a fresh record and cannot tell an unfilled field from one
    // set to empty text.
    QString deviceName = QStringLiteral("");
    QString deviceID = QStringLiteral("");
    QString model = QStringLiteral("");
    QString serialNumber = QStringLiteral("");
    QString macAddress = QStringLiteral("");
    QString firmwareVersion = QStringLiteral("");
    QString firmwareReleasedDate = QStringLiteral("");
    QString encoderVersion = QStringLiteral("");
    QString encoderReleasedDate = QStringLiteral("");
    QString deviceType = QStringLiteral("");
    int telecontrolID = 0;
};

class Isapi_RecordTrack
{
public:
    QString id = QStringLiteral("");
    QString channel = QStringLiteral("");
    bool enable = false;
    QString trackType = QStringLiteral("");
    QString contentType = QStringLiteral("");
    QString codecType = QStringLiteral("");
    int width = 0;
    int height = 0;
    int framerate = 0;
    int bitrate = 0;
    QString srcChannel = QStringLiteral("");
    QString srcUrl = QStringLiteral("");
    QString defaultRecordingMode = QStringLiteral("");
};

class Isapi_RacmCapabilities
{
public:
    bool isSupportZeroChan = false;
    int inputProxyNums = 0;
    int eSATANums = 0;
    int miniSASNums = 0;
    int nasNums = 0;
    int ipSanNums = 0;
    bool isSupportRaid = false;
    bool isSupportExtHdCfg = false;
    bool isSupportTransCode = false;
    bool isSupportIpcImport = false;
    bool isSupportIpcStreamType = false;
    bool isSupportIOInputProxy = false;
    bool isSupportIOOutputProxy = false;
    bool isSupportPTZRs485Proxy = false;
    bool isSupportSMARTTest = false;
    QStringList pictureSearchType;
    QStringList recordSearchType;
    bool isSupportActivateIpc = false;
    bool isSupportCheckPassword = false;
    bool isSupportSyncIPCPassword = false;
    bool isSupportTransferIPC = false;
    bool isSupportMainAndSubRecord = false;
    bool isSupportSmartSearch = false;
    bool isSupportPOS = false;
};

class Isapi_SystemCapabilities
{
public:
    bool isSupportDst = false;
    bool isSupportExternalDevice = false;
};

class Isapi_DeviceCapabilities
{
public:
    Isapi_SystemCapabilities sysCap;
    int voicetalkNums = 0;
    bool isSupportSnapshot = false;
    bool isSupportGIS = false;
    bool isSupportCompass = false;
    bool isSupportRoadInfoOverlays = false;
    bool isSupportFaceCaptureStatistics = false;
    // Separate from sysCap.isSupportExternalDevice; nothing here keeps the two equal.
    bool isSupportExternalDevice = false;
    bool isSupportElectronicsEnlarge = false;
    bool isSupportCloud = false;
    bool isSupportRecordHost = false;
    bool isSupportEagleEye = false;
    bool isSupportPanorama = false;
    bool isSupportFirmwareVersionInfo = false;
    bool isSupportExternalWirelessServer = false;
    bool isSupportSetupCalibration = false;
    bool isSupportGetmutexFuncErrMsg = false;
};

class Isapi_SnmpCapabilities
{
public:
    bool isSupport = false;
};

class Isapi_GB28181Cap
{
public:
    bool isSupportGB28181Service = false;
};

// Wi-Fi protected set-up of a network interface (read by nothing).
class Isapi_WPS
{
public:
    bool enabled = false;
    QString pinCode;
};

class Isapi_WPSCap
{
public:
    bool isSupport = false;
};

class Isapi_NetworkInterface
{
public:
    QString id;
    QString ipAddress;
    QString apPinCode;
};

class Isapi_NetworkCapabilities
{
public:
    bool isSupportWireless = false;
    bool isSupportPPPoE = false;
    bool isSupportBond = false;
    bool isSupport802_1x = false;
    bool isSupportNtp = false;
    bool isSupportFtp = false;
    bool isSupportUpnp = false;
    bool isSupportPNP = false;
    bool isSupportDdns = false;
    bool isSupportHttps = false;
    bool isSupportExtNetCfg = false;
    bool isSupportIPFilter = false;
    bool isSupportEZVIZ = false;
    bool isSupportEhome = false;
    bool isSupportWirelessServer = false;
    bool isSupportWirelessDial = false;
    Isapi_WPS wps;
    Isapi_WPSCap wpsCap;
    QList<Isapi_NetworkInterface> networkInterfaces;
    QString verificationCode;
    Isapi_SnmpCapabilities snmpCap;
    Isapi_GB28181Cap gb28181Cap;
};

class Isapi_ProbeResponse
{
public:
    // Counts, ports and the type are 0 on a fresh record, so 0 cannot be told from a value the
    // parser never set.
    int deviceType = 0;
    QString deviceDescription;
    QString deviceSN;
    int commandPort = 0;
    int httpPort = 0;
    QString mac;
    QString ipv4Address;
    QString ipv4SubnetMask;
    QString ipv4Gateway;
    QString ipv6Address;
    QString ipv6Gateway;
    int ipv6MaskLen = 0;
    bool dhcp = false;
    int analogChannelNum = 0;
    int digitalChannelNum = 0;
    QString softwareVersion;
    QString dspVersion;
    QString bootTime;
    QString oemInfo;
    bool activated = false;
    bool passwordResetAbility = false;
    bool syncIPCPassword = false;
    bool passwordResetModeSecond = false;
    bool deviceLock = false;
};
