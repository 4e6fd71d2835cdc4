#pragma once

#include <QDomElement>
#include <QList>
#include <QString>

#include "net/isapirecords.h"

// Static readers of Hikvision ISAPI answers into the Isapi_ records. Every
// document parser reads the whole answer text with QDomDocument, finds its
// root element by exact name, and reads a value only when its element exists.
class HikProtocolUtility
{
public:
    HikProtocolUtility() = default;

    // Waits while the application's events keep being processed.
    static void delay(int ms);

    // Recording search
    static bool Parse_ISAPI_CMSearchResult(QString xml, Isapi_CMSearchResult& result);
    static bool Parse_ISAPI_SearchMatchItem(QDomElement& item, Isapi_SearchMatchItem& match);

    // Channels and streams
    static bool Parse_VideoInfo(QString xml, Isapi_VideoInfo& info);
    static bool Parse_StreamingChannels(QString xml, QList<Isapi_StreamingVideoInfo>& channels);
    static bool Parse_StreamingProxyChannels(QString xml, QList<Isapi_StreamingVideoInfo>& channels);
    static bool Parser_InputProxyChannels(QString xml, QList<Isapi_InputProxyChannel>& channels);
    static bool Parse_PTZChannels(QString xml, QList<Isapi_PTZChannel>& channels);

    // Device, tracks, time
    static bool Parse_DeviceInfo(QString xml, Isapi_DeviceInfo& info);
    static bool Parse_RecordTracks(QString xml, QList<Isapi_RecordTrack>& tracks);
    static bool Parse_ISAPI_Time(QString xml, QString& timeMode, QString& localTime, QString& timeZone);

    // Capabilities
    static bool Parse_RacmCapabilities(QString xml, Isapi_RacmCapabilities& caps);
    static bool Parse_ISAPI_System_Capabilities(QString xml, Isapi_SystemCapabilities& caps);
    static bool Parse_ISAPI_Device_Capabilities(QString xml, Isapi_DeviceCapabilities& caps);
    static bool Parse_ISAPI_Network_Capabilities(QString xml, Isapi_NetworkCapabilities& caps);
    static bool Parse_ISAPI_SnmpCapabilities(QString xml, Isapi_SnmpCapabilities& caps);
    static bool Parse_ProbeResponse(QString xml, Isapi_ProbeResponse& response);
    static bool Parse_ISAPI_GB28181Cap(QDomElement* element, Isapi_GB28181Cap& cap);
    static bool Parse_ISAPI_WPS(QDomElement* element, Isapi_WPS& wps);
    static bool Parse_ISAPI_WPS_Capabilities(QDomElement* element, Isapi_WPSCap& cap);
    static bool Parse_ISAPI_ApPinCode(QDomElement* element, Isapi_NetworkInterface& networkInterface);
    static bool Parse_ISAPI_NetworkInterface(QDomElement* element, Isapi_NetworkInterface& networkInterface);

    // An element written out as XML text (indent 1), for the nested parsers.
    static QString ElementText(const QDomNode& node);

    // A width or height element of a stream, range-checked as
    // RESTApi_Base::PictureSide does.
    static int PictureSide(const QDomElement& element, const QString& streamToken);
    // The same for the element's text and name.
    static int PictureSide(const QString& text, const QString& elementName, const QString& streamToken);
    // The bit rate a stream is held to: its constant rate when it is sent at
    // a constant rate ("CBR" in "videoQualityControlType"; such a stream has
    // no meaningful, often no, upper cap), else the upper cap of its variable
    // rate.
    static bool IsConstantRate(const QString& qualityControlType);
    static int BitrateLimit(const Isapi_VideoInfo& video);
};
