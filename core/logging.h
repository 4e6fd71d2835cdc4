#pragma once

#include <QLoggingCategory>
#include <QString>

// One logging category per layer. Failures go out as qCWarning/qCCritical in
// the category of the layer that noticed them; chatty progress as qCDebug.
// The daily log file keeps the level tag of every message.
Q_DECLARE_LOGGING_CATEGORY(lcCore)   // "velmora.core"
Q_DECLARE_LOGGING_CATEGORY(lcNet)    // "velmora.net"
Q_DECLARE_LOGGING_CATEGORY(lcMedia)  // "velmora.media"
Q_DECLARE_LOGGING_CATEGORY(lcUi)     // "velmora.ui"
Q_DECLARE_LOGGING_CATEGORY(lcQuery)  // "velmora.query"

namespace YVN {

// The text with the user-info of every URL in it replaced by "***"
// ("rtsp://admin:secret@10.0.0.5/live" -> "rtsp://***@10.0.0.5/live") and the
// value of every "Authorization:" header replaced by "***".
//
// Logins are often inserted unencoded, so a password may hold ":", "@", "/",
// "#", "%", white space or even "://". The user-info therefore runs to the
// last "@" before the end of the line, a closing quote or the next address
// (white space, a scheme and "://"), whenever the part before the first "/"
// shows a login at all (an "@", or a ":" outside an IPv6 bracket). Where that
// is ambiguous ("http://host:80/x?mail=a@b") it masks more, never less.
// Every log line that may hold an address goes through this one function.
// Its time grows linearly with the text, whatever the text holds.
QString MaskUrlCredentials(const QString& text);

// A bounded excerpt of a device's text (an error string with its reason
// phrase, a header value, a status text) for a log line or a message: at
// most maxChars characters of it, masked as by MaskUrlCredentials (an
// address cut short before its user-info ends is masked up to the cut),
// line ends and tabs as spaces, other control characters as ".", and the
// whole length after the excerpt when it was cut.
QString MaskedExcerpt(const QString& text, int maxChars = 300);

// A bounded, printable excerpt of untrusted bytes (a device's answer, a
// header, a datagram) for a log line: at most maxChars characters, line ends
// and tabs as spaces, other bytes outside printable ASCII as ".", and the
// whole size after the excerpt when it was cut.
QString LogExcerpt(const QByteArray& bytes, int maxChars = 160);

} // namespace YVN
