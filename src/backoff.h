#pragma once

#include <QNetworkReply>

// Which failed weather requests are worth sending again after a wait.
namespace BackOff {

// A failure of the network, after which the same request may work later: no route, the
// server refusing or going away, a name that does not resolve, a TLS handshake, a time-out.
// cancelledForTime tells a request given up for the network's silence (before the server
// shook hands) from one given up for what it was sending, for its deadline, or replaced by a
// newer one.
bool isNetworkFailure(QNetworkReply::NetworkError error, bool cancelledForTime);

} // namespace BackOff
