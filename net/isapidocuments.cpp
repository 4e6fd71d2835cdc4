/*
 * Builds XML request bodies as strings by plain concatenation. The helpers element and root wrap
 * content that is already escaped, and XmlText escapes caller text before it is inserted. Each
 * public function nests these calls into one document with a versioned root that carries
 * SchemaNamespace.
 */
#include "net/isapidocuments.h"

namespace IsapiDocuments {

const QString SchemaNamespace = QStringLiteral("http://www.isapi.org/ver20/XMLSchema");
const QString VideoMotionDescriptor = QStringLiteral("//metadata.psia.org/VideoMotion");
const QString TimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

namespace {

// The Char production of XML 1.0. It works on code points, so surrogate pairs must already be
// combined.
bool allowedInXml(uint c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

QString element(const QString& name, const QString& content)
{
    // The name and content are inserted unchanged, so content must be escaped or built by these
    // helpers.
    return QLatin1Char('<') + name + QLatin1Char('>') + content + QStringLiteral("</") + name + QLatin1Char('>');
}

QString root(const QString& name, const QString& version, const QString& content)
{
    // Every request root carries a version attribute and the default namespace.
    return QLatin1Char('<') + name + QStringLiteral(" version=\"") + version + QStringLiteral("\" xmlns=\"")
           + SchemaNamespace + QStringLiteral("\">") + content + QStringLiteral("</") + name + QLatin1Char('>');
}

} // namespace

QString XmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (uint c : text.toUcs4()) {
        if (c == '&')
            out += QStringLiteral("&amp;");
        else if (c == '<')
            out += QStringLiteral("&lt;");
        else if (c == '>')
            out += QStringLiteral("&gt;");
        else if (allowedInXml(c))
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString SearchDescription(const QString& searchId, const QStringList& trackIds, const QDateTime& start,
                          const QDateTime& end, int maxResults, int position)
{
    QString tracks;
    // With no track ids, trackIDList is still written, as an empty element.
    for (const QString& id : trackIds)
        tracks += element(QStringLiteral("trackID"), XmlText(id));
    // These values are numbers and dates only, so they need no escaping.
    const QString span = element(QStringLiteral("startTime"), start.toString(TimeFormat))
                         + element(QStringLiteral("endTime"), end.toString(TimeFormat));
    return root(QStringLiteral("CMSearchDescription"), QStringLiteral("2.0"),
                element(QStringLiteral("searchID"), XmlText(searchId))
                    + element(QStringLiteral("trackIDList"), tracks)
                    + element(QStringLiteral("timeSpanList"), element(QStringLiteral("timeSpan"), span))
                    + element(QStringLiteral("contentTypeList"), element(QStringLiteral("contentType"), QStringLiteral("video")))
                    + element(QStringLiteral("maxResults"), QString::number(maxResults))
                    + element(QStringLiteral("searchResultPostion"), QString::number(position))
                    + element(QStringLiteral("metadataList"),
                              element(QStringLiteral("metadataDescriptor"), VideoMotionDescriptor)));
}

QString RelativePtz(int x, int y, int zoom)
{
    return root(QStringLiteral("PTZData"), QStringLiteral("2.0"),
                element(QStringLiteral("Relative"), element(QStringLiteral("positionX"), QString::number(x))
                                                        + element(QStringLiteral("positionY"), QString::number(y))
                                                        + element(QStringLiteral("relativeZoom"), QString::number(zoom))));
}

QString DownloadRequest(const QString& playbackUri)
{
    // The address goes through XmlText because it may hold "&".
    return root(QStringLiteral("downloadRequest"), QStringLiteral("1.0"),
                element(QStringLiteral("playbackURI"), XmlText(playbackUri)));
}

} // namespace IsapiDocuments
