/*
 * Sorts failed requests into those worth repeating and works out the growing, capped wait before a
 * repeat.
 */
#include "backoff.h"

bool BackOff::isNetworkFailure(QNetworkReply::NetworkError error, bool cancelledForTime)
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
    // The error code does not say why a request was cancelled, so the caller's flag decides.
    case QNetworkReply::OperationCanceledError:
        return cancelledForTime;
    default:
        return false;
    }
}

int BackOff::delay(int attempt, int firstMs, int capMs)
{
    qint64 delay = firstMs;
    // The defaults give 5000, 15000, 45000, 135000 and then 180000 ms; stopping at the cap also
    // keeps a large attempt from overflowing the product.
    for (int i = 0; i < attempt && delay < capMs; ++i)
        delay *= 3;
    return int(qMin<qint64>(delay, capMs));
}
