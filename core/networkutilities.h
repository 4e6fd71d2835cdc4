#pragma once

#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkReply>
#include <QString>

namespace YVN {

// Plain English text for a network error value; "Unknown Error" otherwise.
QString TranslateNetworkResultCode(QNetworkReply::NetworkError error);

// Blocking look-up of a host name; ip holds the first address (null on failure).
bool ResolveHostAddress(QString host, QString& ip);

// Replaces the list with the IPv4 address entries of every interface.
void EnumerateLocalIps(QList<QNetworkAddressEntry>& entries);

} // namespace YVN
