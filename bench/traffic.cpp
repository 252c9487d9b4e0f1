// Traffic whose rate changes every half second, for the busy footprint run:
//
//   traffic ADDRESS PORT
//
// Every 0.5 s it sends a random number (1 to 400) of 1400-byte UDP datagrams to ADDRESS:PORT,
// so that the byte counters of the link grow by a different amount on every tick of a meter.
// Nothing needs to listen there: the socket is not connected, so the port-unreachable
// answers are not reported back to it. Runs until it is killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: traffic ADDRESS PORT\n");
        return 2;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    if (inet_pton(AF_INET, argv[1], &to.sin_addr) != 1) {
        std::fprintf(stderr, "traffic: not an IPv4 address: %s\n", argv[1]);
        return 2;
    }
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        std::perror("traffic: socket");
        return 1;
    }
    static char payload[1400];
    std::mt19937 random(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(getpid()));
    std::uniform_int_distribution<int> datagrams(1, 400);
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        for (int i = datagrams(random); i > 0; --i)
            sendto(sock, payload, sizeof payload, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        next.tv_nsec += 500000000L;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
