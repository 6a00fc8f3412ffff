/*
 * Accepts clients on a port the system picks and opens one connection to the target port for each
 * of them. Such a pair forms a Link with two Pipes, one per direction, and every Pipe has a reader
 * thread that queues chunks and a writer thread that sends them when due. The readers also update
 * the counters, which all links share. Links stay in the list until the relay is destroyed; the
 * destructor ends the accepting thread first and then the links, so that no new link can appear
 * while they are being stopped.
 */
#pragma once
// A TCP relay on loopback that holds every chunk for a set time in each
// direction, standing in for an office network (the kernel here has no netem).
// It also counts round trips as the client waits for them: every time the
// client sends after the server has answered, a new round trip begins.
//
//   TDelayRelay relay(3050, std::chrono::microseconds(250));  // 0.5 ms round trips
//   connect to 127.0.0.1:relay.Port() ...
//   relay.RoundTrips();

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/tcp.h> // TCP_NODELAY (netinet/tcp.h clashes with it)
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

    TDelayRelay(int targetPort, std::chrono::microseconds oneWay)
        : FTargetPort(targetPort), FDelay(oneWay) {
        // Fills FPort and already listens, so a client may connect as soon as the constructor
        // returns. The thread starts last because it uses the other members.
        FListen = Listen(FPort);
        FAcceptor = std::thread([this] { AcceptLoop(); });
    }
    ~TDelayRelay() {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        // shutdown makes a waiting accept fail, which ends AcceptLoop. Only after this join is the
        // list of links final.
        FAcceptor.join();
        std::lock_guard<std::mutex> l(FLinksLock);
        for (auto& link : FLinks)
            link->Stop();
        FLinks.clear();
    }
    // The threads and the links' callbacks hold the address of this object, so it can be neither
    // copied nor moved.
    TDelayRelay(const TDelayRelay&) = delete;
    TDelayRelay& operator=(const TDelayRelay&) = delete;

    int Port() const { return FPort; }
    long long RoundTrips() const { return FRoundTrips; }
    // A chunk is what one read returned, at most 65536 bytes, so it need not match one write of
    // the client.
    long long ChunksToServer() const { return FChunksToServer; }
    // Leaves the links' FClientTalking alone: a client that is in the middle of sending starts no
    // new round trip until the server has answered again.
    void ResetCounters() {
        FRoundTrips = 0;
        FChunksToServer = 0;
    }

    // Median round trip through the relay to a local echo server, in ms.
    static double MeasureRoundTrip(std::chrono::microseconds oneWay, int samples = 200) {
        int echoPort = 0;
        const int echo = Listen(echoPort);
        // Serves a single connection and ends when that closes.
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
            // Lives in its own block: its destructor closes the connection to the echo server,
            // without which the join below would wait forever.
            TDelayRelay relay(echoPort, oneWay);
            const int s = Connect(relay.Port());
            char b = 'x';
            for (int i = 0; i < samples; ++i) {
                const auto t0 = Clock::now();
                // One byte is under way at a time, so each sample is one full round trip: with 250
                // us a way, at least 0.5 ms.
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

private:
    static int Listen(int& port) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free one; getsockname below reads which it was.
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
        // Without TCP_NODELAY small chunks could be held back by the kernel, adding to the set
        // delay.
        const int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return s;
    }

    // One direction of one connection: a reader stamps each chunk, a writer
    // passes it on once its time has come.
    class Pipe {
    public:
        Pipe(int from, int to, std::chrono::microseconds delay, std::function<void()> onChunk)
            : FFrom(from), FTo(to), FDelay(delay), FOnChunk(std::move(onChunk)) {
            // The threads use the queue, lock and callback at once, so they start in the body,
            // after all members exist.
            FReader = std::thread([this] { Read(); });
            FWriter = std::thread([this] { Write(); });
        }
        // Returns only when reading has ended, so the sockets must be shut down first, as
        // Link::Stop does.
        void Join() {
            FReader.join();
            FWriter.join();
        }

    private:
        void Read() {
            std::vector<char> buf(1 << 16);
            for (;;) {
                // Reads without the lock, so the writer can go on while this waits for data.
                const ssize_t n = ::read(FFrom, buf.data(), buf.size());
                std::lock_guard<std::mutex> l(FLock);
                // 0 means the sender has closed its side, a negative value an error; both end this
                // direction.
                if (n <= 0) {
                    FEnd = true;
                    FWake.notify_all();
                    return;
                }
                // Runs before the chunk is queued, so the counters and FClientTalking are up to
                // date before the other side can see the data and react to it.
                if (FOnChunk)
                    FOnChunk();
                // Due times count from arrival, so delays overlap: chunks arriving at 0 and 0.1 ms
                // with a delay of 0.25 ms leave at 0.25 and 0.35 ms.
                FQueue.push_back({Clock::now() + FDelay, std::string(buf.data(), n)});
                FWake.notify_all();
            }
        }
        void Write() {
            std::unique_lock<std::mutex> l(FLock);
            for (;;) {
                FWake.wait(l, [this] { return FEnd || !FQueue.empty(); });
                // Reached only after the end was seen and everything queued was handled. Closing
                // just the sending side passes the end on while the other direction can continue.
                if (FQueue.empty()) {
                    ::shutdown(FTo, SHUT_WR);
                    return;
                }
                auto [due, data] = std::move(FQueue.front());
                FQueue.pop_front();
                // Unlocked while sleeping and writing, so the reader can stamp new chunks on time.
                l.unlock();
                std::this_thread::sleep_until(due);
                // write may take only part of the data, so it repeats from where it stopped.
                for (size_t off = 0; off < data.size();) {
                    const ssize_t w = ::write(FTo, data.data() + off, data.size() - off);
                    if (w <= 0)
                        break;
                    off += static_cast<size_t>(w);
                }
                l.lock();
            }
        }
        int FFrom, FTo;
        std::chrono::microseconds FDelay;
        std::function<void()> FOnChunk;
        // Guards FQueue and FEnd, which both threads use.
        std::mutex FLock;
        std::condition_variable FWake;
        std::deque<std::pair<Clock::time_point, std::string>> FQueue;
        bool FEnd = false;
        std::thread FReader, FWriter;
    };

    class Link {
    public:
        Link(int client, int server, TDelayRelay& relay)
            : FClient(client), FServer(server),
              FUp(client, server, relay.FDelay,
                  [this, &relay] {
                      ++relay.FChunksToServer;
                      // exchange returns the previous value, so only the first chunk after an
                      // answer counts. Three chunks out, an answer, then one more chunk make 4
                      // chunks to the server and 2 round trips.
                      if (!FClientTalking.exchange(true))
                          ++relay.FRoundTrips;
                  }),
              FDown(server, client, relay.FDelay, [this] { FClientTalking = false; }) {}
        void Stop() {
            ::shutdown(FClient, SHUT_RDWR);
            ::shutdown(FServer, SHUT_RDWR);
            // The shutdowns wake blocked reads and writes so the joins can finish. The sockets are
            // closed only afterwards, as a descriptor number could otherwise be reused while a
            // thread still works with it.
            FUp.Join();
            FDown.Join();
            ::close(FClient);
            ::close(FServer);
        }

    private:
        int FClient, FServer;
        // Written by the reader threads of both pipes, hence atomic. It stands before the pipes
        // because their threads start during construction and use it.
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
                // With no connection to the target only this client is dropped; the relay keeps
                // accepting.
                continue;
            }
            std::lock_guard<std::mutex> l(FLinksLock);
            // Held by pointer, because the callbacks keep the Link's address and it must not move
            // when the vector grows.
            FLinks.push_back(std::make_unique<Link>(c, s, *this));
        }
    }

    int FTargetPort;
    std::chrono::microseconds FDelay;
    int FPort = 0;
    int FListen = -1;
    std::atomic<bool> FStop{false};
    std::atomic<long long> FRoundTrips{0}, FChunksToServer{0};
    std::thread FAcceptor;
    std::mutex FLinksLock;
    std::vector<std::unique_ptr<Link>> FLinks;
};
