#include "net/jsonanswer.h"

#include "core/logging.h"

#include <QJsonParseError>
#include <QSet>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Qt's reader refuses documents nested deeper than this.
constexpr int MaxNesting = 1024;

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Position just after the closing quote of the string that opens at start;
// -1 when it does not end.
int stringEnd(const QByteArray& json, int start)
{
    for (int i = start + 1; i < json.size(); ++i) {
        if (json.at(i) == '\\')
            ++i;
        else if (json.at(i) == '"')
            return i + 1;
    }
    return -1;
}

// The decoded text of the string between start (its opening quote) and end
// (just after its closing quote), as Qt's reader decodes it; false on an
// escape the reader refuses (a "\u" without four hex digits). The reader
// takes any other escape it does not know for the byte itself (sign-extended
// where char is signed, so a byte from 0x80 on becomes two stray
// surrogates): an answer that repeats a key spelled "\R" once and "R" once
// must be seen as repeating it.
bool decodeString(const QByteArray& json, int start, int end, QString& text)
{
    text.clear();
    int run = start + 1;
    const int last = end - 1;
    for (int i = run; i < last; ++i) {
        if (json.at(i) != '\\')
            continue;
        text += QString::fromUtf8(json.constData() + run, i - run);
        const char escape = json.at(i + 1);
        switch (escape) {
        case '"': text += QLatin1Char('"'); break;
        case '\\': text += QLatin1Char('\\'); break;
        case '/': text += QLatin1Char('/'); break;
        case 'b': text += QLatin1Char('\b'); break;
        case 'f': text += QLatin1Char('\f'); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 'r': text += QLatin1Char('\r'); break;
        case 't': text += QLatin1Char('\t'); break;
        case 'u': {
            if (i + 6 > last)
                return false;
            int code = 0;
            for (int k = i + 2; k < i + 6; ++k) {
                const int digit = hexValue(json.at(k));
                if (digit < 0)
                    return false;
                code = code * 16 + digit;
            }
            text += QChar(ushort(code));
            i += 4;
            break;
        }
        default: {
            // The same conversion as the reader's, on the same platform.
            const uint code = uint(escape);
            if (QChar::requiresSurrogates(code)) {
                text += QChar(QChar::highSurrogate(code));
                text += QChar(QChar::lowSurrogate(code));
            } else {
                text += QChar(code);
            }
            break;
        }
        }
        ++i;
        run = i + 1;
    }
    text += QString::fromUtf8(json.constData() + run, last - run);
    return true;
}

} // namespace

bool FindRepeatedJsonKey(const QByteArray& json, QString* repeatedKey)
{
    // A key as it stands in the text: from its opening quote to just after
    // its closing one. Plain keys (ASCII without escapes) are compared byte
    // for byte, all others as decoded.
    struct Key
    {
        int start;
        int end;
        bool decode;
    };
    // One entry per open object or array. An object's keys met so far are
    // the plain keys from firstKey on; an object with many keys, or with a
    // key that needs decoding, keeps them in a set of decoded keys instead,
    // so that the scan stays linear and each key is decoded at most twice.
    struct Level
    {
        bool object;
        int firstKey;
        std::unique_ptr<QSet<QString>> many;
    };
    constexpr int ListedKeys = 32;

    std::vector<Level> levels;
    std::vector<Key> keys;
    QString key;
    QString other;
    // Decodes a key that decodeString accepted once already.
    const auto decoded = [&json](const Key& k, QString& text) { decodeString(json, k.start, k.end, text); };
    // Two plain keys.
    const auto same = [&json](const Key& a, const Key& b) {
        const int length = a.end - a.start;
        return length == b.end - b.start && memcmp(json.constData() + a.start, json.constData() + b.start, size_t(length)) == 0;
    };

    for (int i = 0; i < json.size();) {
        const char c = json.at(i);
        if (c == '"') {
            const int end = stringEnd(json, i);
            if (end < 0)
                return false; // not JSON: the reader refuses it
            int next = end;
            while (next < json.size() && isJsonSpace(json.at(next)))
                ++next;
            const bool isKey = next < json.size() && json.at(next) == ':' && !levels.empty() && levels.back().object;
            if (isKey) {
                Key found{i, end, false};
                for (int k = i + 1; k < end - 1 && !found.decode; ++k)
                    found.decode = json.at(k) == '\\' || uchar(json.at(k)) >= 0x80;
                if (found.decode && !decodeString(json, i, end, key))
                    return false;
                Level& level = levels.back();
                bool repeated = false;
                if (!level.many && (found.decode || int(keys.size()) - level.firstKey >= ListedKeys)) {
                    level.many.reset(new QSet<QString>());
                    for (size_t k = size_t(level.firstKey); k < keys.size(); ++k) {
                        decoded(keys[k], other);
                        level.many->insert(other);
                    }
                    keys.resize(size_t(level.firstKey));
                }
                if (level.many) {
                    if (!found.decode)
                        decoded(found, key);
                    repeated = level.many->contains(key);
                    level.many->insert(key);
                } else {
                    for (int k = level.firstKey; k < int(keys.size()) && !repeated; ++k)
                        repeated = same(keys[size_t(k)], found);
                    keys.push_back(found);
                }
                if (repeated) {
                    if (repeatedKey)
                        decoded(found, *repeatedKey);
                    return true;
                }
            }
            i = end;
            continue;
        }
        if (c == '{' || c == '[') {
            if (int(levels.size()) >= MaxNesting)
                return false; // the reader refuses it as nested too deeply
            levels.push_back(Level{c == '{', int(keys.size()), nullptr});
        } else if (c == '}' || c == ']') {
            if (levels.empty())
                return false;
            keys.resize(size_t(levels.back().firstKey));
            levels.pop_back();
        }
        ++i;
    }
    return false;
}

bool ReadJsonAnswer(const QByteArray& body, QJsonDocument& document, QString& errorText)
{
    QString key;
    if (FindRepeatedJsonKey(body, &key)) {
        errorText = QStringLiteral("The answer repeats the key \"%1\" in one object.")
                        .arg(YVN::LogExcerpt(key.toUtf8(), 64));
        return false;
    }
    QJsonParseError parseError;
    document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errorText = QStringLiteral("The answer is not JSON: %1 at byte %2.").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        errorText = QStringLiteral("The answer is not a JSON object.");
        return false;
    }
    return true;
}
