#pragma once

#include "core/records.h"

#include <QByteArray>
#include <QString>

// The drag-and-drop formats that reach a video cell and their payloads. Each
// payload is a QDataStream (YVN::DataStreamVersion, big-endian) over the bytes
// of its MIME format. The readers accept a payload only when the stream read
// every field without error and nothing is left over; a short, long or
// foreign payload gives false and leaves the outputs untouched.
namespace YVN {

constexpr const char* MimeOnvifDevice = "yvn:onvif_device";
constexpr const char* MimeRtspUrl = "yvn:rtsp_url";
constexpr const char* MimePlaybackVideoSource = "yvn:playback_video_source";
constexpr const char* MimeLiveVideoSource = "yvn:live_video_source";
constexpr const char* MimeVideoWidget = "yvn:video_widget";

// "yvn:onvif_device": the device token (not empty).
QByteArray MakeDevicePayload(const QString& deviceToken);
bool ReadDevicePayload(const QByteArray& payload, QString& deviceToken);

// "yvn:live_video_source": device token and video-source token (neither empty).
QByteArray MakeLiveSourcePayload(const QString& deviceToken, const QString& videoSourceToken);
bool ReadLiveSourcePayload(const QByteArray& payload, QString& deviceToken, QString& videoSourceToken);

// "yvn:playback_video_source": device token, video-source token (neither
// empty) and one recorded span in its stream form.
QByteArray MakePlaybackSourcePayload(const QString& deviceToken, const QString& videoSourceToken,
                                     const YVN::EventTimeSpan& span);
bool ReadPlaybackSourcePayload(const QByteArray& payload, QString& deviceToken, QString& videoSourceToken,
                               YVN::EventTimeSpan& span);

// "yvn:video_widget": the dragged cell's grid index as a 32-bit signed integer
// (0 or more).
QByteArray MakeCellPayload(int gridIndex);
bool ReadCellPayload(const QByteArray& payload, int& gridIndex);

} // namespace YVN
