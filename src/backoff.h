#pragma once

#include <QNetworkReply>

// The weather's back-off: which failed requests are worth sending again after a wait, and
// how long each wait is. The first wait, then three times the one before, at most the cap;
// an answer that comes starts the waits afresh.
class BackOff
{
public:
    static constexpr int firstDefaultMs = 5000;
    static constexpr int capDefaultMs = 180000;

    // A failure of the network, after which the same request may work later: no route, the
    // server refusing or going away, a name that does not resolve, a TLS handshake, a time-out.
    // cancelledForTime tells a request given up for the network's silence (before the server
    // shook hands) from one given up for what it was sending, for its deadline, or replaced by a
    // newer one.
    static bool isNetworkFailure(QNetworkReply::NetworkError error, bool cancelledForTime);

    // The wait before the next try after the attempt-th failure in a row.
    static int delay(int attempt, int firstMs = firstDefaultMs, int capMs = capDefaultMs);

    // The wait after one more failure in a row.
    int next() { return delay(attempt++, firstMs, capMs); }
    // The network works: the next failure waits the first wait again.
    void reset() { attempt = 0; }
    void setDelays(int first, int cap)
    {
        firstMs = first;
        capMs = cap;
    }

private:
    int attempt = 0;
    int firstMs = firstDefaultMs;
    int capMs = capDefaultMs;
};
