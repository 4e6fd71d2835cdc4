#pragma once

#include <QNetworkReply>

namespace YVN {

// Codes of the device queries' signal_error besides the network layer's
// QNetworkReply::NetworkError values.
constexpr int QueryErrorEnvelope = 499;         // a LAPI envelope reported a failure ("Connection failed.")
constexpr int QueryErrorUnreadableAnswer = 600; // not JSON, not well-formed XML, or not UTF-8 text
constexpr int QueryErrorMissingContent = 601;   // readable, but without the content the query asked for
constexpr int QueryErrorSearchEnded = 602;      // a paged search was ended although the device reported more

// True for a query's error code that says the device refused the login: the
// request layer (HttpRequestWorker) answers a device's challenge with the
// stored login and ends with QNetworkReply::AuthenticationRequiredError when
// the device asks again, or when it asks and no answer can be made (no login
// stored, no Basic or Digest challenge). Only that final code counts, never
// how many requests the exchange took.
inline bool IsLoginRefused(int errorCode)
{
    return errorCode == QNetworkReply::AuthenticationRequiredError;
}

} // namespace YVN
