/*
 * Checks the pictures and the city list that the program reads from Qt resource paths. main stores
 * the list's size in a static before handing the test object to QTest, and one test compares that
 * value afterwards. The other tests open the resources themselves: the picture test runs once for
 * each row of its data method, while the city test goes from raw bytes to parsed rows. Sizes and
 * counts are exact, so changing a resource means changing the numbers here.
 */
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Set by main before the application object exists: the collection registers itself.
static qint64 earlyCitySize = -1;

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void registeredBeforeMain() { QCOMPARE(earlyCitySize, qint64(631380)); }

    void pictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("palette");

        QTest::newRow("upload arrow") << QStringLiteral(":/icon/上传") << 200 << false;
        QTest::newRow("download arrow") << QStringLiteral(":/icon/下载") << 200 << false;
        QTest::newRow("error") << QStringLiteral(":/weather/image/error.png") << 70 << false;
        // The code fills %1, so "xue" becomes :/weather/image/xue.png and also names the row in a
        // failure report.
        for (const char *code : {"xue", "lei", "shachen", "wu", "bingbao", "yun", "yu", "yin", "qing"})
            QTest::newRow(code) << QStringLiteral(":/weather/image/%1.png").arg(QLatin1String(code)) << 60 << true;
    }
    void pictures()
    {
        QFETCH(QString, path);
        QFETCH(int, side);
        QFETCH(bool, palette);

        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), QSize(side, side));
        // In an indexed image the alpha comes from the colour table, so a palette picture passes
        // only if some entry is not opaque.
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.format() == QImage::Format_Indexed8, palette);
    }

    void iconNamesHaveNoExtension()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/icon/上传")));
        QVERIFY(!QFile::exists(QStringLiteral(":/icon/上传.png")));
        QVERIFY(!QFile::exists(QStringLiteral(":/icon/下载.png")));
    }

    void cityList()
    {
        QFile file(QStringLiteral(":/json/city"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(text.size(), 631380);
        QVERIFY(!text.contains(' ') && !text.contains('\n'));
        // Pure ASCII means that Chinese names must be stored as JSON escapes; the parser turns
        // them back into the characters compared below.
        for (char c : text)
            QVERIFY(static_cast<unsigned char>(c) < 0x80);

        // Text that fails to parse gives an empty array, so the count check stops the test before
        // first() is called on it.
        const QJsonArray rows = QJsonDocument::fromJson(text).array();
        QCOMPARE(rows.size(), 3181);
        const QJsonObject first = rows.first().toObject();
        QCOMPARE(first.keys().size(), 9);
        QCOMPARE(first.value("id").toString(), QStringLiteral("101010100"));
        QCOMPARE(first.value("cityZh").toString(), QStringLiteral("北京"));
        QCOMPARE(first.value("lat").toString(), QStringLiteral("39.904989"));
        QCOMPARE(rows.last().toObject().value("id").toString(), QStringLiteral("101340406"));
        QCOMPARE(rows.last().toObject().value("cityZh").toString(), QStringLiteral("云林"));

        // The dialog's suggestions read the pinyin, province and grouping city of every row.
        const QStringList members = {QStringLiteral("id"), QStringLiteral("cityEn"), QStringLiteral("cityZh"),
                                     QStringLiteral("provinceEn"), QStringLiteral("provinceZh"),
                                     QStringLiteral("leaderEn"), QStringLiteral("leaderZh"),
                                     QStringLiteral("lat"), QStringLiteral("lon")};
        for (const QJsonValue &row : rows) {
            const QJsonObject object = row.toObject();
            // toString() gives an empty string for a missing member or a number as well, so this
            // also requires each value to be a JSON string.
            for (const QString &member : members)
                QVERIFY2(!object.value(member).toString().isEmpty(),
                         qPrintable(object.value("id").toString() + QLatin1Char(' ') + member));
        }
    }
};

int main(int argc, char *argv[])
{
    // A missing resource gives size 0, which fails the comparison just as a wrong size does.
    earlyCitySize = QFile(QStringLiteral(":/json/city")).size();
    QGuiApplication app(argc, argv);
    TestResources test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_resources.moc"
