#pragma once
// A TCP relay on loopback that holds every chunk for a set time in each
// direction, standing in for an office network (the kernel here has no netem);
// with a bandwidth, each direction also passes its chunks one after another at
// that rate, as a link of that speed would: one link for all connections through
// the relay, as a workstation has one. It counts the bytes either way.
// It also counts round trips as the client waits for them: every time the
// client sends after the server has answered, a new round trip begins.
//
// It fails the way such a network fails:
//   Cut      every relayed connection closed on both sides, no new ones (a
//            relay or router that dies);
//   Freeze   nothing passes for a while, then everything held goes on in order;
//   Silence  everything is dropped from then on, the sockets stay open (a cable
//            pulled, a VPN gone): no packet ever tells either side.
// A fault can also be set to meet a coming chunk to the server, counted from
// now, so it falls on a request the caller knows (the traffic itself is
// encrypted, so the relay cannot tell one request from another).
//
//   TDelayRelay relay(3050, std::chrono::microseconds(250));  // 0.5 ms and the relay's own
//   auto oneWay = TDelayRelay::OneWayFor(std::chrono::microseconds(500));
//   TDelayRelay lan(3050, oneWay);                            // round trips of 0.5 ms in all
//   TDelayRelay slow(3050, std::chrono::microseconds(250), 100e6);  // and 100 Mbit/s
//   connect to 127.0.0.1:relay.Port() ...
//   relay.FaultAfterChunks(1, TDelayRelay::TFault::Silence);  // the next request
//   relay.FaultStruck();  relay.RoundTrips();

#include <arpa/inet.h>
#include <linux/tcp.h> // TCP_NODELAY (netinet/tcp.h clashes with it)
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class TDelayRelay {
public:
    using Clock = std::chrono::steady_clock;
    enum class TFault { Cut, Freeze, Silence };

    TDelayRelay(int targetPort, std::chrono::microseconds oneWay, double bitsPerSecond = 0)
        : FTargetPort(targetPort), FDelay(oneWay), FBitsPerSecond(bitsPerSecond) {
        FListen = Listen(FPort);
        FAcceptor = std::thread([this] { AcceptLoop(); });
    }
    ~TDelayRelay() {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        FAcceptor.join();
        ::close(FListen);
        Resume();
        std::lock_guard<std::mutex> l(FLinksLock);
        for (auto& link : FLinks)
            link->Stop();
        FLinks.clear();
    }
    TDelayRelay(const TDelayRelay&) = delete;
    TDelayRelay& operator=(const TDelayRelay&) = delete;

    int Port() const { return FPort; }
    long long RoundTrips() const { return FRoundTrips; }
    long long ChunksToServer() const { return FChunksToServer; }
    // Payload bytes passed on, both directions together, and those to the server.
    long long Bytes() const { return FBytes; }
    long long BytesToServer() const { return FBytesToServer; }
    void ResetCounters() {
        FRoundTrips = 0;
        FChunksToServer = 0;
        FBytes = 0;
        FBytesToServer = 0;
    }

    // Every connection closed on both sides at once, and no new ones accepted.
    void Cut() {
        Strike(TFault::Cut);
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        std::lock_guard<std::mutex> l(FLinksLock);
        for (auto& link : FLinks)
            link->Shut();
    }
    // Nothing passes until Resume (or, with a duration, until it has passed).
    void Freeze(std::chrono::milliseconds forHowLong = std::chrono::hours(24)) {
        {
            std::lock_guard<std::mutex> l(FFaultLock);
            FFrozenUntil = Clock::now() + forHowLong;
        }
        Strike(TFault::Freeze);
    }
    void Resume() {
        {
            std::lock_guard<std::mutex> l(FFaultLock);
            FFrozenUntil = Clock::now();
        }
        FFaultWake.notify_all();
    }
    // From now on everything is dropped; the sockets stay open.
    void Silence() {
        FSilent = true;
        Strike(TFault::Silence);
    }
    // The fault meets the n-th chunk to the server from now (1: the next one),
    // before it passes; a freeze lasts freezeFor.
    void FaultAfterChunks(int n, TFault fault,
                          std::chrono::milliseconds freezeFor = std::chrono::seconds(60)) {
        std::lock_guard<std::mutex> l(FFaultLock);
        FTrigger = {std::max(n, 1), fault, freezeFor, true};
    }
    // When the fault struck, if it has.
    bool FaultStruck() const { return FStruck; }
    Clock::time_point StruckAt() const {
        std::lock_guard<std::mutex> l(FFaultLock);
        return FStruckAt;
    }

    // Median round trip through the relay to a local echo server, in ms.
    static double MeasureRoundTrip(std::chrono::microseconds oneWay, int samples = 200) {
        int echoPort = 0;
        const int echo = Listen(echoPort);
        std::thread server([echo] {
            const int c = ::accept(echo, nullptr, nullptr);
            char b[64];
            for (ssize_t n; c >= 0 && (n = ::read(c, b, sizeof b)) > 0;)
                if (::write(c, b, static_cast<size_t>(n)) != n)
                    break;
            if (c >= 0)
                ::close(c);
        });
        std::vector<double> ms;
        {
            TDelayRelay relay(echoPort, oneWay);
            const int s = Connect(relay.Port());
            char b = 'x';
            for (int i = 0; i < samples; ++i) {
                const auto t0 = Clock::now();
                if (::write(s, &b, 1) != 1 || ::read(s, &b, 1) != 1)
                    break;
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            ::close(s);
        }
        server.join();
        ::close(echo);
        if (ms.empty())
            throw std::runtime_error("relay: echo failed");
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }

    // The delay a way that gives round trips of roundTrip as the echo measures
    // them: the relay's own passing on, thread to thread, takes part of it, as
    // the wire and the switches do on a real network.
    static std::chrono::microseconds OneWayFor(std::chrono::microseconds roundTrip) {
        const double want = static_cast<double>(roundTrip.count());
        double oneWay = (want - MeasureRoundTrip(std::chrono::microseconds(0)) * 1000) / 2;
        // The relay's own part is not quite the same at every delay: measured again.
        for (int i = 0; i < 2 && oneWay > 0; ++i)
            oneWay += (want - MeasureRoundTrip(Micros(oneWay)) * 1000) / 2;
        return Micros(oneWay);
    }

private:
    static std::chrono::microseconds Micros(double us) {
        return std::chrono::microseconds(std::max(0LL, std::llround(us)));
    }
    static int Listen(int& port) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0)
            throw std::runtime_error("relay: cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        return s;
    }
    static int Connect(int port) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            throw std::runtime_error("relay: cannot connect to port " + std::to_string(port));
        }
        const int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return s;
    }

    // One direction of one connection: a reader stamps each chunk, a writer
    // passes it on once its time has come.
    class Pipe {
    public:
        Pipe(TDelayRelay& relay, bool toServer, int from, int to, std::chrono::microseconds delay,
             std::function<void()> onChunk)
            : FRelay(relay), FToServer(toServer), FFrom(from), FTo(to), FDelay(delay),
              FOnChunk(std::move(onChunk)) {
            FReader = std::thread([this] { Read(); });
            FWriter = std::thread([this] { Write(); });
        }
        void Join() {
            FReader.join();
            FWriter.join();
        }

    private:
        void Read() {
            std::vector<char> buf(1 << 16);
            for (;;) {
                const ssize_t n = ::read(FFrom, buf.data(), buf.size());
                std::lock_guard<std::mutex> l(FLock);
                if (n <= 0) {
                    FEnd = true;
                    FWake.notify_all();
                    return;
                }
                if (FOnChunk)
                    FOnChunk();
                if (FToServer)
                    FRelay.Inspect();
                if (FRelay.FSilent)
                    continue;
                FRelay.FBytes += n;
                if (FToServer)
                    FRelay.FBytesToServer += n;
                const auto sent = FRelay.Pass(FToServer, n);
                FQueue.push_back({sent + FDelay, std::string(buf.data(), n)});
                FWake.notify_all();
            }
        }
        void Write() {
            // The default slack of 50 µs would add itself to every delay.
            ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
            std::unique_lock<std::mutex> l(FLock);
            for (;;) {
                FWake.wait(l, [this] { return FEnd || !FQueue.empty(); });
                if (FQueue.empty()) {
                    // A silent network does not carry the other side's end either.
                    if (!FRelay.FSilent)
                        ::shutdown(FTo, SHUT_WR);
                    return;
                }
                auto [due, data] = std::move(FQueue.front());
                FQueue.pop_front();
                l.unlock();
                std::this_thread::sleep_until(due);
                FRelay.WaitWhileFrozen();
                if (FRelay.FSilent) {
                    l.lock();
                    continue;
                }
                for (size_t off = 0; off < data.size();) {
                    const ssize_t w =
                        ::send(FTo, data.data() + off, data.size() - off, MSG_NOSIGNAL);
                    if (w <= 0)
                        break;
                    off += static_cast<size_t>(w);
                }
                l.lock();
            }
        }
        TDelayRelay& FRelay;
        bool FToServer;
        int FFrom, FTo;
        std::chrono::microseconds FDelay;
        std::function<void()> FOnChunk;
        std::mutex FLock;
        std::condition_variable FWake;
        std::deque<std::pair<Clock::time_point, std::string>> FQueue;
        bool FEnd = false;
        std::thread FReader, FWriter;
    };

    class Link {
    public:
        Link(int client, int server, TDelayRelay& relay)
            : FClient(client), FServer(server), FUp(relay, true, client, server, relay.FDelay,
                                                    [this, &relay] {
                                                        ++relay.FChunksToServer;
                                                        if (!FClientTalking.exchange(true))
                                                            ++relay.FRoundTrips;
                                                    }),
              FDown(relay, false, server, client, relay.FDelay,
                    [this] { FClientTalking = false; }) {}
        // Closes both sides without waiting for the pipes (safe from a pipe's own thread).
        void Shut() {
            ::shutdown(FClient, SHUT_RDWR);
            ::shutdown(FServer, SHUT_RDWR);
        }
        void Stop() {
            ::shutdown(FClient, SHUT_RDWR);
            ::shutdown(FServer, SHUT_RDWR);
            FUp.Join();
            FDown.Join();
            ::close(FClient);
            ::close(FServer);
        }

    private:
        int FClient, FServer;
        std::atomic<bool> FClientTalking{false};
        Pipe FUp, FDown;
    };

    void AcceptLoop() {
        while (!FStop) {
            const int c = ::accept(FListen, nullptr, nullptr);
            if (c < 0)
                return;
            const int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            int s = -1;
            try {
                s = Connect(FTargetPort);
            } catch (const std::exception&) {
                ::close(c);
                continue;
            }
            std::lock_guard<std::mutex> l(FLinksLock);
            FLinks.push_back(std::make_unique<Link>(c, s, *this));
        }
    }

    struct TTrigger {
        int Chunks = 0;
        TFault Fault = TFault::Cut;
        std::chrono::milliseconds FreezeFor{0};
        bool Armed = false;
    };

    void Strike(TFault) {
        std::lock_guard<std::mutex> l(FFaultLock);
        if (!FStruck) {
            FStruckAt = Clock::now();
            FStruck = true;
        }
    }

    // Called by the reader of each connection for every chunk to the server,
    // before the chunk is queued, so the chunk that sets a fault off meets it.
    void Inspect() {
        std::unique_lock<std::mutex> l(FFaultLock);
        TTrigger& t = FTrigger;
        if (!t.Armed || --t.Chunks > 0)
            return;
        t.Armed = false;
        const TFault fault = t.Fault;
        const auto freezeFor = t.FreezeFor;
        l.unlock();
        switch (fault) {
        case TFault::Cut:
            Cut();
            break;
        case TFault::Freeze:
            Freeze(freezeFor);
            break;
        case TFault::Silence:
            Silence();
            break;
        }
    }

    // When a chunk of n bytes has passed the link: on a link of limited speed
    // it waits for the chunks before it, of every connection, and then takes its
    // own time.
    Clock::time_point Pass(bool toServer, ssize_t n) {
        const auto now = Clock::now();
        if (FBitsPerSecond <= 0)
            return now;
        std::lock_guard<std::mutex> l(FLinkLock);
        Clock::time_point& free = FLinkFree[toServer ? 0 : 1];
        free = std::max(now, free) +
               std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double>(static_cast<double>(n) * 8 / FBitsPerSecond));
        return free;
    }

    void WaitWhileFrozen() {
        std::unique_lock<std::mutex> l(FFaultLock);
        FFaultWake.wait_until(l, FFrozenUntil, [this] { return Clock::now() >= FFrozenUntil; });
    }

    int FTargetPort;
    std::chrono::microseconds FDelay;
    double FBitsPerSecond;
    int FPort = 0;
    int FListen = -1;
    std::atomic<bool> FStop{false};
    std::atomic<long long> FRoundTrips{0}, FChunksToServer{0}, FBytes{0}, FBytesToServer{0};
    std::thread FAcceptor;
    std::mutex FLinksLock;
    std::vector<std::unique_ptr<Link>> FLinks;
    mutable std::mutex FFaultLock;
    std::condition_variable FFaultWake;
    Clock::time_point FFrozenUntil{};
    TTrigger FTrigger;
    std::atomic<bool> FSilent{false}, FStruck{false};
    Clock::time_point FStruckAt{};
    std::mutex FLinkLock;
    Clock::time_point FLinkFree[2]{}; // to the server, back
};
