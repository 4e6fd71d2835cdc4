#include "core/logging.h"

Q_LOGGING_CATEGORY(lcCore, "velmora.core")
Q_LOGGING_CATEGORY(lcNet, "velmora.net")
Q_LOGGING_CATEGORY(lcMedia, "velmora.media")
Q_LOGGING_CATEGORY(lcUi, "velmora.ui")
Q_LOGGING_CATEGORY(lcQuery, "velmora.query")

namespace YVN {

namespace {

bool isSchemeChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-')
        || c == QLatin1Char('.');
}

bool isLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Position of the scheme that starts the address whose "://" is at mark, or
// -1 when the characters before it are no scheme at the start of a word.
int schemeStart(const QString& text, int mark)
{
    int s = mark;
    while (s > 0 && isSchemeChar(text.at(s - 1)))
        --s;
    if (s == mark || !isLetter(text.at(s)))
        return -1;
    if (s > 0) {
        const QChar before = text.at(s - 1);
        if (!before.isSpace() && before != QLatin1Char('"') && before != QLatin1Char('\'') && before != QLatin1Char('(')
            && before != QLatin1Char('<') && before != QLatin1Char('=') && before != QLatin1Char('[')
            && before != QLatin1Char(','))
            return -1;
    }
    return s;
}

// Where the address that begins at begin can end at the latest: the end of the
// line, a quote, or the start of the next address.
int addressLimit(const QString& text, int begin)
{
    static const QString schemeMark = QStringLiteral("://");
    int limit = text.size();
    const int lineEnd = text.indexOf(QLatin1Char('\n'), begin);
    if (lineEnd >= 0)
        limit = lineEnd;
    for (int i = begin; i < limit; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('>')) {
            limit = i;
            break;
        }
    }
    int from = begin;
    while (true) {
        const int mark = text.indexOf(schemeMark, from);
        if (mark < 0 || mark >= limit)
            break;
        const int s = schemeStart(text, mark);
        if (s > begin && text.at(s - 1).isSpace())
            return s - 1;
        from = mark + schemeMark.size();
    }
    return limit;
}

// True when the part before the first "/", "?" or "#" shows user-info: an
// "@", or a ":" unless the part starts with an IPv6 bracket (whose port
// colon is no login).
bool showsLogin(const QString& text, int begin, int limit)
{
    const bool bracketHost = begin < limit && text.at(begin) == QLatin1Char('[');
    for (int i = begin; i < limit; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return false;
        if (c == QLatin1Char('@') || (c == QLatin1Char(':') && !bracketHost))
            return true;
    }
    return false;
}

} // namespace

QString MaskUrlCredentials(const QString& text)
{
    static const QString schemeMark = QStringLiteral("://");
    static const QString masked = QStringLiteral("***");
    static const QString authMark = QStringLiteral("authorization:");
    QString result = text;

    int from = 0;
    while (true) {
        const int mark = result.indexOf(schemeMark, from);
        if (mark < 0)
            break;
        const int begin = mark + schemeMark.size();
        const int limit = addressLimit(result, begin);
        int next = begin;
        if (showsLogin(result, begin, limit)) {
            const int at = result.lastIndexOf(QLatin1Char('@'), limit - 1);
            if (at >= begin) {
                result.replace(begin, at - begin, masked);
                next = begin + masked.size() + 1;
            }
        }
        from = next;
    }

    // Authorization headers (Basic carries the password in base64).
    from = 0;
    while (true) {
        const int header = result.indexOf(authMark, from, Qt::CaseInsensitive);
        if (header < 0)
            break;
        const int begin = header + authMark.size();
        int end = result.indexOf(QLatin1Char('\n'), begin);
        if (end < 0)
            end = result.size();
        if (end > 0 && result.at(end - 1) == QLatin1Char('\r'))
            --end;
        result.replace(begin, end - begin, QStringLiteral(" ***"));
        from = begin + 4;
    }
    return result;
}

QString LogExcerpt(const QByteArray& bytes, int maxChars)
{
    const int shown = qMin(bytes.size(), qMax(0, maxChars));
    QString text;
    text.reserve(shown + 32);
    for (int i = 0; i < shown; ++i) {
        const uchar c = uchar(bytes.at(i));
        if (c == '\r' || c == '\n' || c == '\t')
            text += QLatin1Char(' ');
        else if (c >= 0x20 && c < 0x7f)
            text += QLatin1Char(char(c));
        else
            text += QLatin1Char('.');
    }
    if (bytes.size() > shown)
        text += QStringLiteral("... (%1 bytes in all)").arg(bytes.size());
    return text;
}

} // namespace YVN
