/*
 * Helpers for the ONVIF client: text helpers that read values out of header text and split token
 * lists, routines that put WS-Security tokens or an HTTP digest login into an engine context, copy
 * functions for search results, and a masked dump of the raw traffic. Each authentication routine
 * first registers its plugin on the context when it is not there yet. The digest routine takes
 * nonce and qop from a challenge header, saves the login through the plugin, swaps those values
 * in, and restores the record so that the next request carries it. The debug hooks append each
 * chunk of traffic to a file after masking passwords and Authorization headers, keeping per
 * direction whether a password element is still open at the end of a chunk.
 */
#include "onvifutilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QFile>
#include <QRegularExpression>

#include "onvifcall_p.h"

bool containsString(QString needle, QString text)
{
    return text.indexOf(needle) > 0;
}

// Returns the text between the first startMarker and the next endMarker after it, or empty when
// there is no end marker; for example nonce=" and " on `Digest nonce="ab12", qop="auth"` give
// ab12.
QString getKeyValue(QString startMarker, QString endMarker, QString text)
{
    int i = text.indexOf(startMarker);
    if (i <= 0)
        return QString();
    i += startMarker.size();
    const int j = text.indexOf(endMarker, i);
    if (j < 0)
        return QString();
    return text.mid(i, j - i);
}

// Writes at most size - 1 bytes and always terminates; size 4 with "abcdef" stores "abc" and
// returns false, so true means the whole text fit. A null buffer or a size of zero or less writes
// nothing and returns false.
bool CopyStdStringToCharArray(char* buffer, int size, QString text)
{
    if (!buffer || size <= 0)
        return false;
    const QByteArray utf8 = text.toUtf8();
    const int n = qMin(utf8.size(), size - 1);
    memcpy(buffer, utf8.constData(), size_t(n));
    buffer[n] = '\0';
    return utf8.size() < size;
}

// Every byte of the delimiters' UTF-8 is a separator, runs of separators give no empty tokens, and
// tokens are appended to the list without clearing it; ", " on "auth, auth-int" gives "auth" and
// "auth-int".
void tokenize(QString delimiters, QString text, std::vector<QString>& tokens)
{
    const QByteArray separators = delimiters.toUtf8();
    const QByteArray bytes = text.toUtf8();
    int start = -1;
    // The loop runs one past the last byte so that a token ending the text is still pushed.
    for (int i = 0; i <= bytes.size(); ++i) {
        const bool separator = i == bytes.size() || separators.contains(bytes.at(i));
        if (separator && start >= 0) {
            tokens.push_back(QString::fromUtf8(bytes.mid(start, i - start)));
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
}

// Only an exact "auth" counts, so a list holding just "auth-int" gives false.
bool canAuth(std::vector<QString> values)
{
    for (const QString& value : values)
        if (value == QLatin1String("auth"))
            return true;
    return false;
}

namespace {

void registerWsse(soap* context)
{
    // The lookup keeps the plugin from being registered twice when a context is authenticated for
    // several requests.
    if (!soap_lookup_plugin(context, soap_wsse_id))
        soap_register_plugin_arg(context, soap_wsse, nullptr);
}

// The strings of a digest record moved into the context's own memory, so
// that they go with soap_end() and nothing is left on the heap.
void moveIntoContext(soap* context, char*& text)
{
    char* kept = soap_strdup(context, text);
    free(text);
    text = kept;
}

} // namespace

bool AddAuthentication_TokenDigest_WSSE(soap* context, const char* user, const char* password)
{
    registerWsse(context);
    // Both routines add a timestamp after the token and give false when either addition fails.
    if (soap_wsse_add_UsernameTokenDigest(context, "User", user, password) != SOAP_OK)
        return false;
    return soap_wsse_add_Timestamp(context, "Time", 0) == SOAP_OK;
}

bool AddAuthentication_TokenText_WSSE(soap* context, const char* user, const char* password)
{
    registerWsse(context);
    if (soap_wsse_add_UsernameTokenText(context, "User", user, password) != SOAP_OK)
        return false;
    return soap_wsse_add_Timestamp(context, "Time", 0) == SOAP_OK;
}

bool AddAuthentication_TokenDigest_HTTP(soap* context, QString headerText, QString user, QString password)
{
    // Registered before the header check, so the context has the plugin even when no digest login
    // is primed.
    if (!soap_lookup_plugin(context, http_da_id))
        soap_register_plugin(context, http_da);
    // Without a digest challenge in the header nothing is primed and the caller's retry is
    // skipped.
    if (!containsString(QStringLiteral("WWW-Authenticate: Digest"), headerText))
        return false;

    const QString nonce = getKeyValue(QStringLiteral("nonce=\""), QStringLiteral("\""), headerText);
    const QString qop = getKeyValue(QStringLiteral("qop=\""), QStringLiteral("\""), headerText);
    char realmBuffer[256];
    char nonceBuffer[1024];
    char qopBuffer[256];
    // The realm is the one held in context->authrealm; the fixed buffers cut the realm and qop at
    // 255 bytes and the nonce at 1023.
    CopyStdStringToCharArray(realmBuffer, sizeof realmBuffer,
                             context->authrealm ? QString::fromUtf8(context->authrealm) : QString());
    CopyStdStringToCharArray(nonceBuffer, sizeof nonceBuffer, nonce);
    CopyStdStringToCharArray(qopBuffer, sizeof qopBuffer, qop);

    // Zero-initialised so that every string pointer the save does not set is null; the saved nonce
    // and qop are then freed and replaced by the challenge's values.
    http_da_info record = {};
    http_da_save(context, &record, realmBuffer, user.toUtf8().constData(), password.toUtf8().constData());
    free(record.nonce);
    record.nonce = strdup(nonceBuffer);
    free(record.qop);
    record.qop = strdup(qopBuffer);
    // All seven strings, including the opaque and algorithm values from the save, go into context
    // memory before the record is handed back to the plugin.
    for (char** text : {&record.authrealm, &record.userid, &record.passwd, &record.nonce, &record.opaque,
                        &record.qop, &record.alg})
        moveIntoContext(context, *text);
    http_da_restore(context, &record);
    return true;
}

void FileOut(QString path, QString text)
{
    QFile file(path);
    // A file that cannot be opened is skipped without any report.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(text.toUtf8());
}

// Copies only the address and the channel instance; a part of to is replaced only when from has
// one, so to keeps its own parts otherwise.
void Copy_wsa5__EndpointReferenceType(wsa5__EndpointReferenceType* to, wsa5__EndpointReferenceType* from)
{
    if (!to || !from)
        return;
    if (from->Address) {
        free(to->Address);
        to->Address = soap_strdup(nullptr, from->Address);
    }
    if (from->ReferenceParameters) {
        soap_del_PointerTowsa5__ReferenceParametersType(&to->ReferenceParameters);
        to->ReferenceParameters = soap_new_wsa5__ReferenceParametersType(nullptr);
        if (from->ReferenceParameters->chan__ChannelInstance) {
            to->ReferenceParameters->chan__ChannelInstance = soap_new_int(nullptr);
            *to->ReferenceParameters->chan__ChannelInstance = *from->ReferenceParameters->chan__ChannelInstance;
        }
    }
}

void Copy_tt_FindEventResult(tt__FindEventResult* to, tt__FindEventResult* from)
{
    if (!to || !from)
        return;
    // When from has no Event, the target's event is kept as it was.
    to->RecordingToken = from->RecordingToken;
    to->TrackToken = from->TrackToken;
    to->Time = from->Time;
    to->StartStateEvent = from->StartStateEvent;
    if (!from->Event)
        return;
    const wsnt__NotificationMessageHolderType* source = from->Event;
    soap_del_PointerTowsnt__NotificationMessageHolderType(&to->Event);
    // The new event carries only the message text, both endpoint references and the topic's
    // dialect.
    wsnt__NotificationMessageHolderType* event = soap_new_wsnt__NotificationMessageHolderType(nullptr);
    if (source->Message.__any)
        event->Message.__any = soap_strdup(nullptr, source->Message.__any);
    if (source->SubscriptionReference) {
        event->SubscriptionReference = soap_new_wsa5__EndpointReferenceType(nullptr);
        Copy_wsa5__EndpointReferenceType(event->SubscriptionReference, source->SubscriptionReference);
    }
    if (source->ProducerReference) {
        event->ProducerReference = soap_new_wsa5__EndpointReferenceType(nullptr);
        Copy_wsa5__EndpointReferenceType(event->ProducerReference, source->ProducerReference);
    }
    if (source->Topic) {
        event->Topic = soap_new_wsnt__TopicExpressionType(nullptr);
        event->Topic->Dialect = source->Topic->Dialect;
    }
    to->Event = event;
}

void Copy_tt_RecordingInformation(tt__RecordingInformation* to, tt__RecordingInformation* from)
{
    if (!to || !from)
        return;
    to->Content = from->Content;
    to->RecordingStatus = from->RecordingStatus;
    to->RecordingToken = from->RecordingToken;
    soap_del_PointerTott__RecordingSourceInformation(&to->Source);
    to->Source = OnvifCopy(from->Source);
    soap_del_PointerToxsd__dateTime(&to->EarliestRecording);
    to->EarliestRecording = from->EarliestRecording ? new QDateTime(*from->EarliestRecording) : nullptr;
    soap_del_PointerToxsd__dateTime(&to->LatestRecording);
    to->LatestRecording = from->LatestRecording ? new QDateTime(*from->LatestRecording) : nullptr;
    // Tracks are appended, so any tracks already in to are kept ahead of the copies.
    for (const tt__TrackInformation* track : from->Track)
        if (track)
            to->Track.push_back(OnvifCopy(track));
}

QByteArray MaskSoapSecrets(const QByteArray& data, bool* insidePassword)
{
    // Latin-1 keeps every byte as one character, so the text round-trips.
    QString text = QString::fromLatin1(data.constData(), data.size());
    // A chunk that starts inside a password element (its opening tag ended
    // the previous chunk) is masked up to the next tag.
    if (insidePassword && *insidePassword) {
        const int end = text.indexOf(QLatin1Char('<'));
        text.replace(0, end < 0 ? text.size() : end, QStringLiteral("***"));
        *insidePassword = end < 0;
    }
    static const QRegularExpression password(
        QStringLiteral("(<(?:[A-Za-z_][\\w.-]*:)?Password\\b[^>]*>)[^<]*"));
    static const QRegularExpression authorization(
        QStringLiteral("((?:Proxy-)?Authorization:[ \\t]*)[^\\r\\n]*"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression openAtEnd(QStringLiteral("<(?:[A-Za-z_][\\w.-]*:)?Password\\b[^>]*>\\*\\*\\*$"));
    text.replace(password, QStringLiteral("\\1***"));
    text.replace(authorization, QStringLiteral("\\1***"));
    // The end is checked only when the flag is clear, since a chunk masked as a whole has already
    // kept it set.
    if (insidePassword && !*insidePassword)
        *insidePassword = openAtEnd.match(text).hasMatch();
    return text.toLatin1();
}

namespace {

void appendDump(const char* fileName, const char* data, int length, bool& insidePassword)
{
    if (!data || length <= 0)
        return;
    // Masking happens before the file is opened, so the password flag advances even when the file
    // cannot be opened.
    const QByteArray masked = MaskSoapSecrets(QByteArray(data, length), &insidePassword);
    FILE* file = fopen(fileName, "a+");
    if (!file)
        return;
    fwrite(masked.constData(), 1, size_t(masked.size()), file);
    fclose(file);
}

// One flag per direction, because sent and received chunks come in interleaved.
bool sentInsidePassword = false;
bool receivedInsidePassword = false;

} // namespace

// C linkage so that the engine's logging hook can name these functions.
extern "C" void DEBUG_LOG_SEND(const char* data, int length)
{
    appendDump("_DEBUG_SENT.txt", data, length, sentInsidePassword);
}

extern "C" void DEBUG_LOG_RECV(const char* data, int length)
{
    appendDump("_DEBUG_RECV.txt", data, length, receivedInsidePassword);
}
