#pragma once

#include <QList>
#include <QNetworkAddressEntry>
#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

namespace YVN {

// Plain English text for a network error value; "Unknown Error" otherwise.
QString TranslateNetworkResultCode(QNetworkReply::NetworkError error);

// Blocking look-up of a host name; ip holds the first address (null on failure).
bool ResolveHostAddress(QString host, QString& ip);

// Splits a device address without its scheme ("10.0.0.5:8080/index.html",
// "cam.example", "[fe80::1]:81") into the host ("10.0.0.5", "cam.example",
// "[fe80::1]") and the port it names (-1 when it names none). Whatever
// follows the host and port (a path, a query) is left out. A bare IPv6
// address (two or more ":" without brackets) names no port. False, with
// host and port untouched, when the text after the ":" is not a port from 1
// to 65535 (a login typed into the address, "host:abc", "host:99999").
bool SplitHostAndPort(const QString& address, QString& host, int& port);

// Replaces the list with the IPv4 address entries of every interface.
void EnumerateLocalIps(QList<QNetworkAddressEntry>& entries);

// The request target of an HTTP request line for the URL, as Qt writes it:
// the path ("/" when empty, dot segments resolved) and the query, fully
// encoded, without scheme, authority and fragment ("/a/b?x=1"). A Digest
// answer names the same target.
QByteArray HttpRequestTarget(const QUrl& url);

} // namespace YVN
