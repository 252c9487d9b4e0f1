/*
 * Sorts a reply's Qt error code by a fixed list, leaving one ambiguous code to the caller's flag.
 */
#include "backoff.h"

namespace BackOff {

bool isNetworkFailure(QNetworkReply::NetworkError error, bool cancelledForTime)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    // Qt gives this same code after any abort(), so only the flag can tell the reasons apart; it
    // is ignored for every other code.
    case QNetworkReply::OperationCanceledError:
        return cancelledForTime;
    // NoError and HTTP errors such as ContentNotFoundError (404) end here, as does any code not
    // listed above.
    default:
        return false;
    }
}

} // namespace BackOff
