#pragma once

namespace YVN {

// Codes of the device queries' signal_error besides the network layer's
// QNetworkReply::NetworkError values.
constexpr int QueryErrorEnvelope = 499;         // a LAPI envelope reported a failure ("Connection failed.")
constexpr int QueryErrorUnreadableAnswer = 600; // not JSON, not well-formed XML, or not UTF-8 text
constexpr int QueryErrorMissingContent = 601;   // readable, but without the content the query asked for
constexpr int QueryErrorSearchEnded = 602;      // a paged search was ended although the device reported more

} // namespace YVN
