#include "core/xmltext.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QPair>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <cctype>

namespace YVN {

namespace {

bool allowedBmp(ushort c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

// Length of the allowed character at i (1, or 2 for a surrogate pair); 0
// when the character there is not allowed.
int allowedAt(const QString& text, int i)
{
    const ushort c = text.at(i).unicode();
    if (allowedBmp(c))
        return 1;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
        return 2;
    return 0;
}

} // namespace

bool IsXmlText(const QString& text)
{
    for (int i = 0; i < text.size();) {
        const int length = allowedAt(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

QString CleanXmlText(const QString& text, int* removed)
{
    if (removed)
        *removed = 0;
    if (IsXmlText(text))
        return text;
    QString clean;
    clean.reserve(text.size());
    int dropped = 0;
    for (int i = 0; i < text.size();) {
        const int length = allowedAt(text, i);
        if (length == 0) {
            ++dropped;
            ++i;
            continue;
        }
        clean += text.midRef(i, length);
        i += length;
    }
    if (removed)
        *removed = dropped;
    return clean;
}

namespace {

// One pass over bytes of an ASCII-compatible encoding (UTF-8, Latin-1...):
// see XmlTooDeepAt.
int tooDeepInBytes(const QByteArray& bytes, int maxDepth)
{
    const char* s = bytes.constData();
    const int n = bytes.size();
    // The position just after the first occurrence of end from i on, or n.
    const auto after = [s, n](int i, const char* end) {
        const int found = QByteArray::fromRawData(s, n).indexOf(end, i);
        return found < 0 ? n : found + int(qstrlen(end));
    };
    const auto opens = [s, n](int i, const char* word) {
        const int length = int(qstrlen(word));
        return n - i >= length && memcmp(s + i, word, size_t(length)) == 0;
    };
    int depth = 0;
    int i = 0;
    while (i < n) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        const int start = i;
        if (opens(i, "<!--")) {
            i = after(i + 4, "-->");
        } else if (opens(i, "<![CDATA[")) {
            i = after(i + 9, "]]>");
        } else if (i + 1 < n && s[i + 1] == '?') {
            i = after(i + 2, "?>");
        } else if (i + 1 < n && s[i + 1] == '!') {
            // A document type: up to its ">" outside quotes and brackets.
            int brackets = 0;
            char quote = 0;
            for (i += 2; i < n; ++i) {
                const char c = s[i];
                if (quote) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    brackets = qMax(0, brackets - 1);
                } else if (c == '>' && brackets == 0) {
                    ++i;
                    break;
                }
            }
        } else {
            // A start or end tag: up to its ">" outside quoted values.
            const bool endTag = i + 1 < n && s[i + 1] == '/';
            char quote = 0;
            bool closed = false;
            for (++i; i < n; ++i) {
                const char c = s[i];
                if (quote) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    closed = s[i - 1] == '/';
                    ++i;
                    break;
                }
            }
            if (endTag) {
                depth = qMax(0, depth - 1);
            } else if (!closed && ++depth > maxDepth) {
                return start;
            }
        }
    }
    return -1;
}

} // namespace

int XmlTooDeepAt(const QByteArray& bytes, int maxDepth)
{
    // Text of two or four bytes per character (a byte-order mark of UTF-16
    // or UTF-32, or zero bytes, which UTF-8 XML never holds) is scanned as
    // UTF-8: byte by byte, its end tags would not be seen as such.
    if (bytes.contains('\0')) {
        QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr);
        if (!codec)
            codec = QTextCodec::codecForName(bytes.startsWith('\0') ? "UTF-16BE" : "UTF-16LE");
        if (codec)
            return tooDeepInBytes(codec->toUnicode(bytes).toUtf8(), maxDepth);
    }
    return tooDeepInBytes(bytes, maxDepth);
}

namespace {

// Where a run of text that the parser may drop as white space begins, when
// it ends just before position end: ASCII white space and control
// characters, bytes of multi-byte characters and numeric references
// ("&#32;", "&#x20;") are taken, anything else ends the run.
int whiteSpaceRunStart(const char* s, int end)
{
    int q = end - 1;
    while (q >= 0) {
        const uchar u = uchar(s[q]);
        if (u <= 0x20 || u >= 0x80) {
            --q;
            continue;
        }
        if (s[q] != ';')
            break;
        int r = q - 1;
        while (r >= 0 && isxdigit(uchar(s[r])))
            --r;
        if (r >= 0 && s[r] == 'x')
            --r;
        if (r < 1 || r == q - 1 || s[r] != '#' || s[r - 1] != '&')
            break;
        q = r - 2;
    }
    return q + 1;
}

// Whether the bytes may hold an element whose text is only white space: a
// start tag followed by nothing but such a run up to an end tag, or a
// document type (its entities may stand for anything). It errs on the side
// of yes; where it says no, the pass below would find nothing.
bool mayHoldWhiteSpaceTexts(const QByteArray& data)
{
    // A document type, or text in an encoding whose bytes are not ASCII's
    // (UTF-16 or UTF-32: zero bytes, or a byte-order mark).
    if (data.contains("<!DOCTYPE") || data.contains('\0') || data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE"))
        return true;
    const char* s = data.constData();
    for (int end = data.indexOf("</"); end >= 0; end = data.indexOf("</", end + 2)) {
        const int q = whiteSpaceRunStart(s, end) - 1;
        if (q < 1 || q == end - 1 || s[q] != '>' || s[q - 1] == '/')
            continue;
        int open = q;
        while (open >= 0 && s[open] != '<')
            --open;
        if (open >= 0 && s[open + 1] != '/' && s[open + 1] != '!' && s[open + 1] != '?')
            return true;
    }
    return false;
}

} // namespace

void RestoreWhiteSpaceTexts(const QByteArray& data, QDomDocument& document)
{
    // A second reading of the whole text costs a third of the first: it is
    // spared when nothing can come of it.
    if (!mayHoldWhiteSpaceTexts(data))
        return;
    QHash<QPair<int, int>, QString> texts; // (entry, field) -> text
    QXmlStreamReader reader(data);
    int depth = 0;
    int entry = -1;
    int field = -1;
    bool leaf = true;
    QString text;
    while (!reader.atEnd() && !reader.hasError()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 2) {
                ++entry;
                field = -1;
            } else if (depth == 3) {
                ++field;
                leaf = true;
                text.clear();
            } else if (depth > 3) {
                leaf = false;
            }
            break;
        case QXmlStreamReader::Characters:
            if (depth == 3)
                text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3 && leaf && !text.isEmpty() && text.trimmed().isEmpty())
                texts.insert(qMakePair(entry, field), text);
            --depth;
            break;
        default:
            break;
        }
    }
    if (texts.isEmpty())
        return;

    int entryIndex = 0;
    for (QDomElement entryElement = document.documentElement().firstChildElement(); !entryElement.isNull();
         entryElement = entryElement.nextSiblingElement(), ++entryIndex) {
        int fieldIndex = 0;
        for (QDomElement element = entryElement.firstChildElement(); !element.isNull();
             element = element.nextSiblingElement(), ++fieldIndex) {
            const auto found = texts.constFind(qMakePair(entryIndex, fieldIndex));
            if (found != texts.constEnd() && !element.hasChildNodes())
                element.appendChild(document.createTextNode(*found));
        }
    }
}

} // namespace YVN
