// Starts a program on $DISPLAY and watches it from outside, without changing it:
//
//   probe startup [--log FILE] -- PROGRAM [ARGS...]
//       start-up time: from just before fork() until the program's first window has been
//       mapped and then drawn into for the first time (the X DAMAGE extension reports the
//       first drawing into a mapped window: Qt draws a window only once it has painted it
//       whole into its back buffer, so that is "shown and painted once").
//       Prints: mapped_us=N painted_us=N
//
//   probe footprint --seconds S --settle T [--window W] [--log FILE] -- PROGRAM [ARGS...]
//       resident memory at that first paint and after S seconds, and the CPU time used
//       between T and S seconds (steady running, after the start-up), both as utime+stime
//       and by the process's CPU clock; with --window, also by the CPU clock in each window
//       of W seconds from T on (cpu_clock_windows_ms, comma-separated).
//       Prints key=value lines (kB, ms).
//
// A window is the program's when its _NET_WM_PID says so, or when it has none (some programs,
// conky among them, set none); with --own-pid only the first counts, so that a probe among
// others started at once cannot take another program's window for its own.
//
// The program is ended (SIGTERM) once measured. Exit code 1 when it never paints.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long nowUs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// Windows come and go while the program starts; a request about one already gone is no error.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: probe startup [--log FILE] [--own-pid] -- PROGRAM [ARGS...]\n"
                 "       probe footprint --seconds S --settle T [--window W] [--log FILE] [--own-pid] -- PROGRAM [ARGS...]\n");
    std::exit(2);
}

long windowPid(Display *display, Window window)
{
    static const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success
        && data && items == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

struct FirstPaint {
    long long mappedUs = -1;
    long long paintedUs = -1;
};

// Forks and execs the program; waits for its first mapped window to be drawn into.
FirstPaint startAndWatch(Display *display, const std::vector<char *> &command, const char *log, pid_t &child,
                         long long &startUs, int timeoutMs, bool ownPidOnly)
{
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "probe: the X server has no DAMAGE extension\n");
        std::exit(1);
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    // Top-level windows are children of the root (no window manager runs): their creation
    // and mapping reach us as substructure events.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);

    startUs = nowUs();
    child = fork();
    if (child < 0) {
        std::perror("probe: fork");
        std::exit(1);
    }
    if (child == 0) {
        const int out = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        execvp(command[0], command.data());
        std::perror("probe: exec");
        _exit(127);
    }

    FirstPaint result;
    std::set<Window> watched, mapped;
    std::vector<Damage> damages;
    auto watch = [&](Window window) {
        if (watched.insert(window).second)
            damages.push_back(XDamageCreate(display, window, XDamageReportNonEmpty));
    };
    const long long deadline = startUs + timeoutMs * 1000LL;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (result.paintedUs < 0) {
        while (XPending(display) && result.paintedUs < 0) {
            XEvent event;
            XNextEvent(display, &event);
            const long long at = nowUs();
            if (event.type == CreateNotify) {
                // Watched from creation, so that no drawing can come before the watch.
                watch(event.xcreatewindow.window);
            } else if (event.type == MapNotify) {
                const Window window = event.xmap.window;
                const long pid = windowPid(display, window);
                if (pid != child && (pid >= 0 || ownPidOnly))
                    continue;
                watch(window);
                mapped.insert(window);
                if (result.mappedUs < 0)
                    result.mappedUs = at - startUs;
            } else if (event.type == damageEvent + XDamageNotify) {
                const auto *damage = reinterpret_cast<XDamageNotifyEvent *>(&event);
                if (mapped.count(damage->drawable))
                    result.paintedUs = at - startUs;
            }
        }
        if (result.paintedUs >= 0)
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "probe: %s ended before it painted (see %s)\n", command[0], log);
            std::exit(1);
        }
        const long long left = deadline - nowUs();
        if (left <= 0) {
            std::fprintf(stderr, "probe: %s painted no window within %d ms\n", command[0], timeoutMs);
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            std::exit(1);
        }
        poll(&fd, 1, static_cast<int>(left / 1000 < 50 ? left / 1000 + 1 : 50));
    }
    for (Damage damage : damages)
        XDamageDestroy(display, damage);
    XSelectInput(display, root, NoEventMask);
    XSync(display, False);
    return result;
}

void end(pid_t child)
{
    kill(child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        usleep(20000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// A "Key:   1234 kB" line of a /proc file, in kB; -1 when missing.
long long procField(const std::string &path, const std::string &key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::atoll(line.c_str() + key.size() + 1);
    }
    return -1;
}

struct Memory {
    long long rssKb, hwmKb, pssKb;
};

Memory memory(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    return {procField(dir + "/status", "VmRSS"), procField(dir + "/status", "VmHWM"),
            procField(dir + "/smaps_rollup", "Pss")};
}

// utime + stime of the whole process (all threads, live and ended), in ms.
double statCpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// The process's own CPU clock, in ms: exact, and it counts every thread, also those that
// have ended, unlike utime and stime (10 ms steps) or the live threads' schedstat.
double clockCpuMs(pid_t pid)
{
    clockid_t clock;
    timespec t;
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0)
        return -1;
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int threadCount(pid_t pid)
{
    int threads = 0;
    if (DIR *tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (dirent *task = readdir(tasks))
            threads += task->d_name[0] != '.';
        closedir(tasks);
    }
    return threads;
}

void sleepUntil(long long us)
{
    for (long long left = us - nowUs(); left > 0; left = us - nowUs())
        usleep(static_cast<useconds_t>(left > 200000 ? 200000 : left));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        usage();
    const std::string mode = argv[1];
    if (mode != "startup" && mode != "footprint")
        usage();
    double seconds = 60, settle = 5, window = 0;
    const char *log = "/dev/null";
    int i = 2;
    bool ownPidOnly = false;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (!std::strcmp(argv[i], "--own-pid")) {
            ownPidOnly = true;
            continue;
        }
        if (i + 1 >= argc)
            usage();
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--settle"))
            settle = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--window"))
            window = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--log"))
            log = argv[++i];
        else
            usage();
    }
    if (i + 1 >= argc || settle >= seconds || window < 0)
        usage();
    std::vector<char *> command(argv + i + 1, argv + argc);
    command.push_back(nullptr);

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "probe: cannot open the display %s\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    pid_t child = -1;
    long long startUs = 0;
    const FirstPaint first = startAndWatch(display, command, log, child, startUs, 30000, ownPidOnly);

    if (mode == "startup") {
        end(child);
        std::printf("mapped_us=%lld painted_us=%lld\n", first.mappedUs, first.paintedUs);
        return 0;
    }

    const Memory atStart = memory(child);
    sleepUntil(startUs + static_cast<long long>(settle * 1e6));
    const int threadsBefore = threadCount(child);
    const double statBefore = statCpuMs(child);
    const double clockBefore = clockCpuMs(child);
    // Each window's CPU time, from its start to its end by the same clock.
    std::string windows;
    double windowStart = clockBefore;
    for (double end = settle + window; window > 0 && end <= seconds + 1e-9; end += window) {
        sleepUntil(startUs + static_cast<long long>(end * 1e6));
        const double now = clockCpuMs(child);
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%.3f", windows.empty() ? "" : ",", now - windowStart);
        windows += figure;
        windowStart = now;
    }
    sleepUntil(startUs + static_cast<long long>(seconds * 1e6));
    const double statAfter = statCpuMs(child);
    const double clockAfter = clockCpuMs(child);
    const int threadsAfter = threadCount(child);
    const Memory atEnd = memory(child);
    int status = 0;
    const bool alive = waitpid(child, &status, WNOHANG) == 0;
    end(child);
    if (!alive) {
        std::fprintf(stderr, "probe: %s ended before %g s\n", command[0], seconds);
        return 1;
    }
    std::printf("painted_us=%lld\n", first.paintedUs);
    std::printf("start_rss_kb=%lld\nstart_hwm_kb=%lld\nstart_pss_kb=%lld\n", atStart.rssKb, atStart.hwmKb,
                atStart.pssKb);
    std::printf("end_rss_kb=%lld\nend_hwm_kb=%lld\nend_pss_kb=%lld\n", atEnd.rssKb, atEnd.hwmKb, atEnd.pssKb);
    std::printf("steady_s=%g\n", seconds - settle);
    std::printf("cpu_stat_ms=%.1f\n", statAfter - statBefore);
    std::printf("cpu_clock_ms=%.3f\n", clockAfter - clockBefore);
    std::printf("cpu_total_stat_ms=%.1f\ncpu_total_clock_ms=%.3f\n", statAfter, clockAfter);
    std::printf("threads=%d/%d\n", threadsBefore, threadsAfter);
    if (!windows.empty())
        std::printf("cpu_clock_windows_ms=%s\n", windows.c_str());
    return 0;
}
