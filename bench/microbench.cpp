// Per-call costs of the panel's recurring work and of its start-up city-list loads, each
// next to the floor it is judged against. Run by scripts/bench; it prints figures and
// never fails on them.
//
// Where the panel's code is reachable it is called as it is: the throughput tick and the
// temperature refresh through the public slots their ticker calls, the weather answer through
// parseWeatherAnswer and the picture and lines it gives (the keyless source's two answers
// through readForecast, readAirQuality and openMeteoTexts), the dialog's load through
// ChangCity's constructor, and the directory through CityList::walk, the function that both
// of them load the list with.
//
// A tick reads a file whose counters change, so that the two texts change on every tick as
// they do on a busy link (an unchanged text costs QLabel nothing). The fixture is swapped
// between two versions outside the timed part, and the panel is repainted (offscreen) outside
// it too, so that every timed call starts from a painted window as in the running program.

#include "changcity.h"
#include "citylist.h"
#include "openmeteoanswer.h"
#include "temperature.h"
#include "weather.h"
#include "weatheranswer.h"
#include "weatherpicture.h"
#include "widget.h"

#include "fixturefile.h"

#include <benchmark/benchmark.h>
#include <dcircleprogress.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>


namespace {

using Clock = std::chrono::steady_clock;

// --- fixtures ---------------------------------------------------------------------------

QString fixtureDir;

QByteArray netDev(int interfaces, unsigned long long bump)
{
    QByteArray text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
        "    lo: 2564544   10433    0    0    0     0          0         0  2564544   10433    0    0    0     0       0          0\n";
    for (int i = 0; i < interfaces; ++i) {
        const QByteArray name = interfaces <= 3 ? QByteArray(i == 0 ? "eth0" : i == 1 ? "wlan0" : "docker0")
                                                : "veth" + QByteArray::number(i);
        const unsigned long long rx = 131917306ULL + 1000003ULL * i + bump;
        const unsigned long long tx = 12787413ULL + 700001ULL * i + bump / 4;
        char line[256];
        std::snprintf(line, sizeof line,
                      "%6s: %llu    2911    0    0    0     0          0         0 %llu    1567    0    0    0     0       0          0\n",
                      name.constData(), rx, tx);
        text += line;
    }
    return text;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::fprintf(stderr, "microbench: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// A file the code under test reads at one path, switched between two versions by writing it
// over in place, as the kernel's files change under the panel that keeps them open; done
// outside the timed part.
struct SwappedFile {
    QString path;
    QByteArray a, b;
    bool atB = false;

    SwappedFile(const QString &name, const QByteArray &first, const QByteArray &second)
        : path(fixtureDir + QLatin1Char('/') + name)
        , a(first)
        , b(second)
    {
        writeFile(path, first);
    }

    void swap()
    {
        atB = !atB;
        if (!rewriteFile(path, atB ? b : a)) {
            std::fprintf(stderr, "microbench: cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    }
};

std::unique_ptr<SwappedFile> netDevSmall, netDevMany, thermal;

void processPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void stopTimers(QObject *root)
{
    for (QTimer *timer : root->findChildren<QTimer *>())
        timer->stop();
}

// --- floors: open, read and close the same file ----------------------------------------

void qfileRead(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the file");
            break;
        }
        QByteArray content = file.readAll();
        benchmark::DoNotOptimize(content.data());
        file.close();
    }
}

void stdioNetDev(benchmark::State &state, const std::string &path)
{
    for (auto _ : state) {
        FILE *file = std::fopen(path.c_str(), "r");
        if (!file) {
            state.SkipWithError("cannot open the file");
            break;
        }
        char line[512];
        char name[64];
        unsigned long long rx = 0, tx = 0, sumRx = 0, sumTx = 0;
        while (std::fgets(line, sizeof line, file)) {
            if (std::sscanf(line, " %63[^:]: %llu %*u %*u %*u %*u %*u %*u %*u %llu", name, &rx, &tx) == 3) {
                sumRx += rx;
                sumTx += tx;
            }
        }
        std::fclose(file);
        benchmark::DoNotOptimize(sumRx);
        benchmark::DoNotOptimize(sumTx);
    }
}

void stdioThermal(benchmark::State &state, const std::string &path)
{
    for (auto _ : state) {
        FILE *file = std::fopen(path.c_str(), "r");
        if (!file) {
            state.SkipWithError("cannot open the file");
            break;
        }
        char line[64];
        int milli = 0;
        if (std::fgets(line, sizeof line, file))
            std::sscanf(line, "%d", &milli);
        std::fclose(file);
        benchmark::DoNotOptimize(milli);
    }
}

// --- the throughput tick ---------------------------------------------------------------

void throughputTick(benchmark::State &state, SwappedFile *fixture)
{
    Widget panel(nullptr, fixture->path);
    stopTimers(&panel);
    panel.show();
    processPending();
    for (auto _ : state) {
        fixture->swap();
        const auto start = Clock::now();
        panel.tick();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        processPending();
    }
}

// The repaint that a tick's two new texts cause, offscreen (raster, no X server).
void tickRepaint(benchmark::State &state)
{
    Widget panel(nullptr, netDevSmall->path);
    stopTimers(&panel);
    panel.show();
    processPending();
    for (auto _ : state) {
        netDevSmall->swap();
        panel.tick();
        const auto start = Clock::now();
        QCoreApplication::processEvents();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// The two texts alone, on the panel's own labels, with the strings a tick makes.
void twoLabelTexts(benchmark::State &state)
{
    Widget panel(nullptr, netDevSmall->path);
    stopTimers(&panel);
    panel.show();
    auto *up = panel.findChild<QLabel *>(QStringLiteral("label_up"));
    auto *down = panel.findChild<QLabel *>(QStringLiteral("label_down"));
    if (!up || !down) {
        state.SkipWithError("the panel has no label_up / label_down");
        return;
    }
    processPending();
    const QString texts[2][2] = {
        {Widget::getFormatSpeed(bytesPerSecond(3000000, Widget::tickMs)), Widget::getFormatSpeed(bytesPerSecond(750000, Widget::tickMs))},
        {Widget::getFormatSpeed(0), Widget::getFormatSpeed(0)},
    };
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        const auto start = Clock::now();
        up->setText(texts[which][0]);
        down->setText(texts[which][1]);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        processPending();
    }
}

// The sample alone, on the running machine's own counters (kernel-generated text).
void liveSample(benchmark::State &state)
{
    unsigned long long rx = 0, tx = 0;
    for (auto _ : state) {
        Widget::getNetworkBandWidth(rx, tx, QStringLiteral("/proc/net/dev"));
        benchmark::DoNotOptimize(rx);
        benchmark::DoNotOptimize(tx);
    }
}

// --- the temperature refresh -----------------------------------------------------------

void temperatureRefresh(benchmark::State &state)
{
    Temperature ring(nullptr, fixtureDir + QStringLiteral("/sys"));
    stopTimers(&ring);
    ring.show();
    processPending();
    for (auto _ : state) {
        thermal->swap();
        const auto start = Clock::now();
        ring.reflashTemperature();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        processPending();
    }
}

void ringSetters(benchmark::State &state)
{
    Dtk::Widget::DCircleProgress ring;
    ring.setFixedSize(30, 30);
    ring.show();
    processPending();
    int degrees = 47;
    for (auto _ : state) {
        degrees = degrees == 47 ? 48 : 47;
        const auto start = Clock::now();
        ring.setChunkColor(QColor(Qt::green));
        ring.setText(QString::number(degrees) + QStringLiteral("℃"));
        ring.setValue(degrees);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        processPending();
    }
}

// --- the city list ---------------------------------------------------------------------

const QString cityList = QStringLiteral(":/json/city");

// The compiled-in bytes alone: rcc stores the list compressed, so opening it inflates it.
void cityListBytes(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(cityList);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the city list is not compiled in");
            break;
        }
        QByteArray content = file.readAll();
        benchmark::DoNotOptimize(content.data());
    }
}

void cityListRead(benchmark::State &state)
{
    for (auto _ : state) {
        QJsonArray rows = CityList::read(cityList);
        benchmark::DoNotOptimize(rows);
    }
}

// The directory behind Weather::getCityId's first call: the list read and walked, as
// CityList::load does it for the directory and for the dialog.
void cityDirectory(benchmark::State &state)
{
    for (auto _ : state) {
        CityList::Directory directory = CityList::walk(CityList::read(cityList));
        benchmark::DoNotOptimize(directory);
    }
}

// The change-city dialog's constructor as the panel runs it; destruction is not timed.
void dialogConstruction(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        auto *dialog = new ChangCity(nullptr, path);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        delete dialog;
    }
}

// --- one weather answer ----------------------------------------------------------------

const QByteArray answers[2] = {
    QByteArrayLiteral(R"({"wea":"晴","air_level":"优","tem":"25","city":"遵义","wea_img":"qing","date":"2026-12-18","week":"星期五","win":"东北风","win_speed":"2级","humidity":"45%","pressure":"1012"})"),
    QByteArrayLiteral(R"({"wea":"阴","air_level":"良","tem":"18","city":"遵义","wea_img":"yin","date":"2026-12-18","week":"星期五","win":"北风","win_speed":"3级","humidity":"60%","pressure":"1009"})"),
};

// A weather block shown offscreen with its timers stopped, and its own three labels (the
// picture and the two lines); none when it has not those three.
QList<QLabel *> shownBlockLabels(Weather &weather)
{
    stopTimers(&weather);
    weather.resize(80, 46);
    weather.show();
    processPending();
    const QList<QLabel *> labels = weather.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    return labels.size() == 3 ? labels : QList<QLabel *>();
}

// The block's own labels, set as its reply handling sets them: the answer's picture and its
// two lines.
void showOn(const QList<QLabel *> &labels, const WeatherAnswer &answer)
{
    labels[0]->setPixmap(QPixmap(weatherPicturePath(answer.pictureCode)));
    labels[1]->setText(weatherLine(answer));
    labels[2]->setText(temperatureCityLine(answer));
}

void weatherAnswer(benchmark::State &state)
{
    Weather weather(nullptr, cityList);
    const QList<QLabel *> labels = shownBlockLabels(weather);
    if (labels.isEmpty()) {
        state.SkipWithError("the weather block has not its three labels");
        return;
    }
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        const auto start = Clock::now();
        if (const std::optional<WeatherAnswer> answer = parseWeatherAnswer(answers[which]))
            showOn(labels, *answer);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        processPending();
    }
}

// The keyless source's real answers (the tests' fixtures), two places' worth, so that the
// picture, both lines and the air level all change from one refresh to the next.
struct OpenMeteoAnswers {
    QByteArray forecast, airQuality;
};
OpenMeteoAnswers openMeteoAnswers[2];
// When the answers came, as the source tells it the reading.
const QDateTime answerReceived = QDateTime::fromSecsSinceEpoch(1797652800, Qt::UTC);

QByteArray openMeteoFixture(const char *name)
{
    QFile file(QStringLiteral(QUORVELDESK_OPEN_METEO_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "microbench: cannot read %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    return file.readAll();
}

// One refresh of the keyless source as the block handles it: the forecast comes and the
// texts are made and shown, then the air quality comes and they are made and shown again.
void openMeteoRefresh(benchmark::State &state)
{
    Weather weather(nullptr, cityList);
    const QList<QLabel *> labels = shownBlockLabels(weather);
    if (labels.isEmpty()) {
        state.SkipWithError("the weather block has not its three labels");
        return;
    }
    const QString place = QStringLiteral("遵义");
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        const auto start = Clock::now();
        const std::optional<CurrentWeather> forecast = readForecast(openMeteoAnswers[which].forecast, answerReceived).current;
        if (forecast)
            showOn(labels, openMeteoTexts(*forecast, std::nullopt, place));
        const std::optional<CurrentAir> air = readAirQuality(openMeteoAnswers[which].airQuality, answerReceived).current;
        if (forecast && air)
            showOn(labels, openMeteoTexts(*forecast, air, place));
        const auto end = Clock::now();
        if (!forecast || !air) {
            state.SkipWithError("a fixture of the keyless source is no answer");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        processPending();
    }
}

void openMeteoParse(benchmark::State &state)
{
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        Reading<CurrentWeather> forecast = readForecast(openMeteoAnswers[which].forecast, answerReceived);
        Reading<CurrentAir> air = readAirQuality(openMeteoAnswers[which].airQuality, answerReceived);
        benchmark::DoNotOptimize(forecast);
        benchmark::DoNotOptimize(air);
    }
}

void answerParse(benchmark::State &state)
{
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        std::optional<WeatherAnswer> answer = parseWeatherAnswer(answers[which]);
        benchmark::DoNotOptimize(answer);
    }
}

void pictureLoad(benchmark::State &state)
{
    int which = 0;
    const QString names[2] = {QStringLiteral(":/weather/image/qing.png"), QStringLiteral(":/weather/image/yin.png")};
    for (auto _ : state) {
        which ^= 1;
        QPixmap picture(names[which]);
        benchmark::DoNotOptimize(picture);
    }
}

// --- the summary -----------------------------------------------------------------------

// Keeps each benchmark's median time per call (ns) as the console prints it.
class Collector : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> medianNs;

    // Plain text: the figures end up in logs and in docs/development.md.
    Collector()
        : ConsoleReporter(OO_Tabular)
    {
    }

    // Shows only the median of the repetitions (or the one run), the figure the summary uses.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (run.error_occurred || median || single)
                shown.push_back(run);
            if (!run.error_occurred && (median || single))
                medianNs[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(shown);
    }
};

class Summary
{
public:
    explicit Summary(const Collector &collector)
        : times(collector.medianNs)
    {
    }

    bool has(const std::string &name) const { return times.count(name) != 0; }
    double ns(const std::string &name) const { return times.at(name); }

    // A figure, and with a reference the ratio of `subject` over it.
    void row(const char *what, const std::string &name) const
    {
        if (has(name))
            std::printf("  %-60s %12.0f ns\n", what, ns(name));
    }
    void row(const char *what, const std::string &name, const std::string &subject) const
    {
        if (has(name) && has(subject))
            std::printf("  %-60s %12.0f ns   %7.2fx\n", what, ns(name), ns(subject) / ns(name));
    }

private:
    std::map<std::string, double> times;
};

void tickTarget(const Summary &s, const std::string &tick, const std::string &floor, const char *floorName,
                const char *label = "target: ")
{
    if (!s.has(tick) || !s.has(floor) || !s.has("labels/two-texts"))
        return;
    const double limit = 2 * s.ns(floor) + s.ns("labels/two-texts");
    const double ratio = s.ns(tick) / limit;
    std::printf("  %stick <= 2 x %s floor + two texts = %.0f ns: %s (tick = %.2fx that)\n", label, floorName, limit,
                ratio <= 1 ? "met" : "missed", ratio);
}

void printSummary(const Summary &s)
{
    if (s.has("tick/small")) {
        std::printf("\n== Per tick: one throughput tick, fixture of lo + 3 interfaces (ratio = tick / figure) ==\n");
        s.row("throughput tick (sample, two rates, two texts)", "tick/small");
        s.row("floor: QFile open/readAll/close", "floor/qfile/netdev-small", "tick/small");
        s.row("floor: fopen/fgets/sscanf/fclose", "floor/stdio/netdev-small", "tick/small");
        s.row("two label texts alone (QLabel::setText x 2)", "labels/two-texts", "tick/small");
        tickTarget(s, "tick/small", "floor/stdio/netdev-small", "stdio");
        tickTarget(s, "tick/small", "floor/qfile/netdev-small", "QFile");
        s.row("after the tick, not in it: the repaint (offscreen raster)", "tick/repaint");
    }
    if (s.has("tick/250")) {
        std::printf("\n== Per tick: throughput tick, fixture of lo + 250 interfaces ==\n");
        s.row("throughput tick", "tick/250");
        s.row("floor: QFile open/readAll/close", "floor/qfile/netdev-250", "tick/250");
        s.row("floor: fopen/fgets/sscanf/fclose", "floor/stdio/netdev-250", "tick/250");
        tickTarget(s, "tick/250", "floor/stdio/netdev-250", "stdio", "(no target here) ");
        tickTarget(s, "tick/250", "floor/qfile/netdev-250", "QFile", "(no target here) ");
    }
    if (s.has("live/sample")) {
        std::printf("\n== Per tick: this machine's own /proc/net/dev (text made by the kernel) ==\n");
        s.row("sample alone (Widget::getNetworkBandWidth)", "live/sample");
        s.row("floor: QFile open/readAll/close", "floor/qfile/netdev-live", "live/sample");
        s.row("floor: fopen/fgets/sscanf/fclose", "floor/stdio/netdev-live", "live/sample");
    }
    if (s.has("temperature/refresh")) {
        std::printf("\n== Per tick: one temperature refresh, thermal fixture (ratio = refresh / figure) ==\n");
        s.row("temperature refresh (read, colour, text, value)", "temperature/refresh");
        s.row("floor: QFile open/readAll/close", "floor/qfile/thermal", "temperature/refresh");
        s.row("floor: fopen/fgets/sscanf/fclose", "floor/stdio/thermal", "temperature/refresh");
        s.row("the ring's three setters alone", "ring/setters", "temperature/refresh");
    }
    if (s.has("citylist/read")) {
        std::printf("\n== Start-up: the two city-list loads, 631380-byte list (ratio = figure / parse alone) ==\n");
        s.row("the list's bytes alone (QFile open/readAll of the resource)", "citylist/bytes");
        s.row("CityList::read alone (bytes + QJsonDocument parse)", "citylist/read");
        if (s.has("citylist/directory"))
            std::printf("  %-60s %12.0f ns   %7.2fx\n", "directory, Weather::getCityId's first call (read + walk)",
                        s.ns("citylist/directory"), s.ns("citylist/directory") / s.ns("citylist/read"));
        if (s.has("citylist/dialog"))
            std::printf("  %-60s %12.0f ns   %7.2fx\n", "dialog, ChangCity's constructor (form + read + name map)",
                        s.ns("citylist/dialog"), s.ns("citylist/dialog") / s.ns("citylist/read"));
        s.row("dialog without a list (its form alone)", "citylist/dialog-no-list");
        if (s.has("citylist/directory") && s.has("citylist/dialog") && s.has("citylist/dialog-no-list"))
            std::printf("  %-60s %12.0f ns\n", "both loads at start (directory + dialog - form)",
                        s.ns("citylist/directory") + s.ns("citylist/dialog") - s.ns("citylist/dialog-no-list"));
    }
    if (s.has("reply/answer")) {
        std::printf("\n== One weather answer: parse, picture, two texts (ratio = answer / figure) ==\n");
        s.row("answer handled (parse, picture, two texts)", "reply/answer");
        s.row("part of it: JSON parse alone", "reply/parse", "reply/answer");
        s.row("part of it: picture load alone (QPixmap, cached)", "reply/picture", "reply/answer");
    }
    if (s.has("reply/open-meteo")) {
        std::printf("\n== The default source's two answers: forecast, then air quality, each parsed and shown"
                    " (ratio = refresh / figure) ==\n");
        s.row("refresh handled (two parses, texts and labels twice)", "reply/open-meteo");
        s.row("part of it: the two JSON parses alone", "reply/open-meteo-parse", "reply/open-meteo");
        s.row("for comparison: one v6 answer handled", "reply/answer", "reply/open-meteo");
    }
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The weather block must not reach any service: no source, and no host of any.
    qputenv("QUORVELDESK_WEATHER_SOURCE", "none");
    qputenv("QUORVELDESK_WEATHER_HOST", "");
    qputenv("QUORVELDESK_FORECAST_HOST", "");
    qputenv("QUORVELDESK_AIR_QUALITY_HOST", "");
    QApplication app(argc, argv);
    // The panel's debug lines (the city at start, the source) would drown the figures.
    qInstallMessageHandler(quiet);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "microbench: no temporary folder\n");
        return 1;
    }
    fixtureDir = dir.path();
    // 4 MB/s received and 1 MB/s sent over one 1.5 s tick.
    netDevSmall = std::make_unique<SwappedFile>(QStringLiteral("netdev-small"), netDev(3, 0), netDev(3, 6000000));
    netDevMany = std::make_unique<SwappedFile>(QStringLiteral("netdev-250"), netDev(250, 0), netDev(250, 6000000));
    // The gauge reads the first thermal zone of a sysfs tree.
    QDir(fixtureDir).mkpath(QStringLiteral("sys/class/thermal/thermal_zone0"));
    thermal = std::make_unique<SwappedFile>(QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "47000\n", "48000\n");
    openMeteoAnswers[0] = {openMeteoFixture("forecast-hangzhou.json"), openMeteoFixture("air-quality-netherlands.json")};
    openMeteoAnswers[1] = {openMeteoFixture("forecast-beijing.json"), openMeteoFixture("air-quality-beijing.json")};

    int repetitions = 5;
    double minTime = 0.3;
    if (const char *quick = std::getenv("QUORVELDESK_BENCH_QUICK"); quick && *quick && std::strcmp(quick, "0") != 0) {
        repetitions = 3;
        minTime = 0.1;
    }
    auto add = [&](const std::string &name, auto &&function) {
        return benchmark::RegisterBenchmark(name.c_str(), function)
            ->Unit(benchmark::kNanosecond)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->MinTime(minTime);
    };
    const QString small = netDevSmall->path;
    const QString many = netDevMany->path;
    const QString thermalPath = thermal->path;

    add("floor/qfile/netdev-small", [small](benchmark::State &st) { qfileRead(st, small); });
    add("floor/stdio/netdev-small", [small](benchmark::State &st) { stdioNetDev(st, small.toStdString()); });
    add("tick/small", [](benchmark::State &st) { throughputTick(st, netDevSmall.get()); })->UseManualTime();
    add("labels/two-texts", twoLabelTexts)->UseManualTime();
    add("tick/repaint", tickRepaint)->UseManualTime();
    add("floor/qfile/netdev-250", [many](benchmark::State &st) { qfileRead(st, many); });
    add("floor/stdio/netdev-250", [many](benchmark::State &st) { stdioNetDev(st, many.toStdString()); });
    add("tick/250", [](benchmark::State &st) { throughputTick(st, netDevMany.get()); })->UseManualTime();
    if (QFile::exists(QStringLiteral("/proc/net/dev"))) {
        add("floor/qfile/netdev-live", [](benchmark::State &st) { qfileRead(st, QStringLiteral("/proc/net/dev")); });
        add("floor/stdio/netdev-live", [](benchmark::State &st) { stdioNetDev(st, "/proc/net/dev"); });
        add("live/sample", liveSample);
    }
    add("floor/qfile/thermal", [thermalPath](benchmark::State &st) { qfileRead(st, thermalPath); });
    add("floor/stdio/thermal", [thermalPath](benchmark::State &st) { stdioThermal(st, thermalPath.toStdString()); });
    add("temperature/refresh", temperatureRefresh)->UseManualTime();
    add("ring/setters", ringSetters)->UseManualTime();
    add("citylist/bytes", cityListBytes);
    add("citylist/read", cityListRead);
    add("citylist/directory", cityDirectory);
    add("citylist/dialog", [](benchmark::State &st) { dialogConstruction(st, cityList); })->UseManualTime();
    add("citylist/dialog-no-list",
        [&dir](benchmark::State &st) { dialogConstruction(st, dir.filePath(QStringLiteral("missing"))); })
        ->UseManualTime();
    add("reply/answer", weatherAnswer)->UseManualTime();
    add("reply/parse", answerParse);
    add("reply/picture", pictureLoad);
    add("reply/open-meteo", openMeteoRefresh)->UseManualTime();
    add("reply/open-meteo-parse", openMeteoParse);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    printSummary(Summary(collector));
    return 0;
}
