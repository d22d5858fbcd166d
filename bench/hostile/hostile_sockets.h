#pragma once
// Raw loopback sockets that hold a server's connections without ever finishing a request, all on
// one thread of their own:
//  - slow ones send a request one byte at a time, a byte every 1 to 3 s, and never end its
//    headers;
//  - idle ones connect and send nothing (silent), or every other one sends one whole keep-alive
//    request, reads the reply and then sits idle (answered).
// A socket the server closes is opened again at once; the closes are counted.
#include <atomic>
#include <chrono>
#include <thread>

namespace velmor::bench {

struct HostileCounts {
    int slow_open = 0;  // connected now
    int idle_open = 0;
    long slow_closes = 0;       // closed by the server
    long silent_closes = 0;     // idle ones that sent nothing
    long answered_closes = 0;   // idle ones after their request's reply
    long connect_failures = 0;  // refused, reset or timed out before connecting
    long idle_replies = 0;      // replies to the idle sockets' single request
};

class HostileSockets {
  public:
    // Starts opening the sockets to 127.0.0.1:port.
    HostileSockets(int port, int slow, int idle);
    // Closes every socket.
    ~HostileSockets();
    HostileSockets(const HostileSockets&) = delete;
    HostileSockets& operator=(const HostileSockets&) = delete;

    // Waits until every socket has connected once or the time passes; false on the time.
    bool wait_connected(std::chrono::milliseconds limit) const;
    HostileCounts counts() const;

  private:
    void run();

    int port_;
    int slow_;
    int idle_;
    std::atomic<bool> stop_{false};
    std::atomic<int> slow_open_{0}, idle_open_{0}, connected_once_{0};
    std::atomic<long> slow_closes_{0}, silent_closes_{0}, answered_closes_{0}, connect_failures_{0},
        idle_replies_{0};
    std::thread thread_;
};

}  // namespace velmor::bench
