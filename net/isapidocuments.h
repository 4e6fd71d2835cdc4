#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Request documents that are sent to ISAPI devices. Each is one root element
// with children, no XML declaration and no white space between elements;
// every inserted text is XML-escaped (playback addresses hold "&"), so the
// document stays well-formed whatever the caller passes.
namespace IsapiDocuments {

// Default namespace of the request roots.
extern const QString SchemaNamespace;
// Metadata descriptor of a video-motion recording search.
extern const QString VideoMotionDescriptor;
// "yyyy-MM-ddTHH:mm:ssZ": the date-time's own wall clock with a literal "Z"
// (no conversion to UTC), the way the devices read and write search times.
extern const QString TimeFormat;

// Text for an element: "&", "<" and ">" escaped, characters that XML 1.0
// does not allow dropped.
QString XmlText(const QString& text);

// "CMSearchDescription" version 2.0: one "trackID" per track id in order,
// one time span, content type "video", the page size and the position of
// the first result wanted ("searchResultPostion", as the devices spell it).
QString SearchDescription(const QString& searchId, const QStringList& trackIds, const QDateTime& start,
                          const QDateTime& end, int maxResults, int position);

// "PTZData" version 2.0 with a "Relative" move.
QString RelativePtz(int x, int y, int zoom);

// "downloadRequest" version 1.0 around a playback address.
QString DownloadRequest(const QString& playbackUri);

} // namespace IsapiDocuments
