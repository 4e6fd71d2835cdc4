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
// The walk back stops at the ":/" of an earlier mark, so walking back from
// every mark of a text costs no more than one pass over it.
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

// The end of a line, or a quote or ">" around an address.
bool endsAddressText(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('>');
}

bool endsUserInfoPart(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('@');
}

bool endsHostPart(QChar c)
{
    return endsUserInfoPart(c) || c == QLatin1Char(':');
}

// The first position at or after `from` whose character ends a part, or the
// text's size. The positions asked for never go back, so the answers of all
// questions together cost one pass over the text.
class NextOf
{
public:
    NextOf(const QString& text, bool (*ends)(QChar))
        : text(text)
        , ends(ends)
    {
    }

    int After(int from)
    {
        if (from <= found)
            return found;
        int i = from;
        while (i < text.size() && !ends(text.at(i)))
            ++i;
        found = i;
        return found;
    }

private:
    const QString& text;
    bool (*ends)(QChar);
    int found = -1;
};

// The addresses of a text that begin after white space, in order: where
// an address that runs into one of them ends at the latest.
class SpacedAddresses
{
public:
    explicit SpacedAddresses(const QString& text)
        : text(text)
    {
    }

    // The first such address whose white space is at or after from: false
    // when there is none; else its white space and its "://" mark.
    bool After(int from, int& space, int& mark)
    {
        while (current != None && (current == Unsearched || spaceAt < from)) {
            int next = text.indexOf(QLatin1String("://"), current == Unsearched ? 0 : current + 3);
            current = None;
            for (; next >= 0; next = text.indexOf(QLatin1String("://"), next + 3)) {
                const int s = schemeStart(text, next);
                if (s > 0 && text.at(s - 1).isSpace()) {
                    current = next;
                    spaceAt = s - 1;
                    break;
                }
            }
        }
        if (current == None)
            return false;
        space = spaceAt;
        mark = current;
        return true;
    }

private:
    enum { Unsearched = -1, None = -2 };
    const QString& text;
    int current = Unsearched;
    int spaceAt = -1;
};

// The last "@" before a limit; the limits asked for never go back.
class LastAt
{
public:
    explicit LastAt(const QString& text)
        : text(text)
    {
    }

    int Before(int limit)
    {
        if (limit < scanned)
            return text.lastIndexOf(QLatin1Char('@'), limit - 1);
        for (; scanned < limit; ++scanned) {
            if (text.at(scanned) == QLatin1Char('@'))
                last = scanned;
        }
        return last;
    }

private:
    const QString& text;
    int scanned = 0;
    int last = -1;
};

// The user-info of every address masked. One pass: the addresses are
// visited in order, and every question about the text after an address's
// "://" (where its line ends, where the next address after white space
// starts, where its host part ends, its last "@") goes to a finder that only
// moves forward, because each of those positions never lies before the one
// found for the address before. When the text was cut, an address that
// runs to the cut and shows a login, or may still show one, is masked to
// the end.
QString maskUserInfo(const QString& text, bool cut)
{
    static const QString schemeMark = QStringLiteral("://");
    static const QString masked = QStringLiteral("***");
    NextOf lineEnd(text, endsAddressText);
    NextOf hostEnd(text, endsHostPart);
    NextOf bracketHostEnd(text, endsUserInfoPart);
    SpacedAddresses nextAddress(text);
    LastAt lastAt(text);

    QString result;
    int copied = 0;
    int from = 0;
    while (true) {
        const int mark = text.indexOf(schemeMark, from);
        if (mark < 0)
            break;
        const int begin = mark + schemeMark.size();
        // The address ends at the end of its line, a quote, or the next
        // address after white space.
        int limit = lineEnd.After(begin);
        int space = 0;
        int nextMark = 0;
        if (nextAddress.After(begin, space, nextMark) && nextMark < limit)
            limit = space;
        from = begin;

        // A login shows as an "@", or a ":" outside an IPv6 bracket, before
        // the first "/", "?" or "#".
        const bool bracketHost = begin < limit && text.at(begin) == QLatin1Char('[');
        const int partEnd = bracketHost ? bracketHostEnd.After(begin) : hostEnd.After(begin);
        const bool decided = partEnd < limit;
        const bool login = decided && (text.at(partEnd) == QLatin1Char('@') || text.at(partEnd) == QLatin1Char(':'));
        const int at = login || (cut && limit == text.size()) ? lastAt.Before(limit) : -1;
        int maskedEnd = -1;
        if (login && at >= begin)
            maskedEnd = at;
        else if (cut && limit == text.size() && at < begin && (login || !decided))
            maskedEnd = limit;
        if (maskedEnd < 0)
            continue;
        result.reserve(text.size());
        result.append(text.midRef(copied, begin - copied));
        result.append(masked);
        copied = maskedEnd;
        from = maskedEnd + 1;
    }
    if (copied == 0)
        return text;
    result.append(text.midRef(copied));
    return result;
}

// The value of every "Authorization:" header masked (Basic carries the
// password in base64).
QString maskAuthorization(const QString& text)
{
    static const QString authMark = QStringLiteral("authorization:");
    QString result;
    int copied = 0;
    int from = 0;
    while (true) {
        const int header = text.indexOf(authMark, from, Qt::CaseInsensitive);
        if (header < 0)
            break;
        const int begin = header + authMark.size();
        int end = text.indexOf(QLatin1Char('\n'), begin);
        if (end < 0)
            end = text.size();
        if (end > 0 && text.at(end - 1) == QLatin1Char('\r'))
            --end;
        result.reserve(text.size());
        result.append(text.midRef(copied, begin - copied));
        result.append(QLatin1String(" ***"));
        copied = end;
        from = end;
    }
    if (copied == 0)
        return text;
    result.append(text.midRef(copied));
    return result;
}

} // namespace

QString MaskUrlCredentials(const QString& text)
{
    return maskAuthorization(maskUserInfo(text, false));
}

QString MaskedExcerpt(const QString& text, int maxChars)
{
    const int shown = qMin(text.size(), qMax(0, maxChars));
    const bool cut = shown < text.size();
    QString excerpt = maskAuthorization(maskUserInfo(cut ? text.left(shown) : text, cut));
    for (QChar& c : excerpt) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
        else if (c.category() == QChar::Other_Control)
            c = QLatin1Char('.');
    }
    if (cut)
        excerpt += QStringLiteral("... (%1 characters in all)").arg(text.size());
    return excerpt;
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
