// Input: the body of the weather service's answer. It reaches the weather block the way a
// real reply does, through its network manager's finished signal, and the block is drawn.
#include "fuzzsupport.h"

#include "weather.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cstring>

namespace {

// A finished reply that serves the input as its body.
class BodyReply : public QNetworkReply
{
public:
    explicit BodyReply(const QByteArray &body)
        : body(body)
    {
        setOpenMode(QIODevice::ReadOnly);
        setFinished(true);
    }
    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return body.size() - offset + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(body.size()) - offset);
        if (count <= 0)
            return -1;
        std::memcpy(data, body.constData() + offset, size_t(count));
        offset += count;
        return count;
    }

private:
    const QByteArray body;
    qint64 offset = 0;
};

struct Harness {
    Weather block;
    QNetworkAccessManager *manager = block.findChild<QNetworkAccessManager *>();
    // What the block attaches to its requests (the city asked for), taken from its first
    // real request so that the fake replies carry the same and are not dropped.
    QList<QPair<QByteArray, QVariant>> requestProperties;

    Harness()
    {
        block.resize(80, 46);
        if (!manager)
            std::abort();
        QEventLoop loop;
        QObject::connect(manager, &QNetworkAccessManager::finished, &loop, [&](QNetworkReply *reply) {
            for (const QByteArray &name : reply->dynamicPropertyNames())
                requestProperties.append({name, reply->property(name.constData())});
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, [] { std::abort(); }); // the request to no host must fail
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    auto *reply = new BodyReply(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    for (const auto &property : harness.requestProperties)
        reply->setProperty(property.first.constData(), property.second);
    emit harness.manager->finished(reply);
    harness.block.grab();
    // The block disposes of the reply with deleteLater().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
