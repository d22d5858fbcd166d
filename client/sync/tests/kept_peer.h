#pragma once
// An HTTP/1.1 peer on a loopback port for the tests of kept connections: it reads each request
// whole (its head and its Content-Length body) and does what its script says for it. The reply
// is "<R>path</R>", or that of an upstream server the peer passes the requests to (one upstream
// connection per accepted one). It counts the connections it accepts and records every request.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmor::sync::testing {

// A socket listening on a free loopback port, and that port; throws when there is none.
int listen_on_loopback(int backlog, int& port);

class KeptPeer {
  public:
    enum class Act {
        Keep,             // answer, keep the connection
        AnswerThenClose,  // answer and close, without saying so in the reply
        CloseUnanswered,  // close without a byte of reply (not passed upstream)
        PassThenClose,    // pass the request upstream, then close without a byte of reply
        CutHeaders,       // half the reply's headers, then close
    };
    // What to do with the n-th request the peer reads (0-based, over every connection), the
    // k-th of its connection (0-based).
    using Script = std::function<Act(int n, int k, const std::string& path)>;
    struct Seen {
        std::string path;
        int connection = 0;  // 1-based, in the order they were accepted
    };

    explicit KeptPeer(Script script, int upstream_port = 0);
    ~KeptPeer();
    KeptPeer(const KeptPeer&) = delete;
    KeptPeer& operator=(const KeptPeer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    int connections() const { return accepted_; }
    std::vector<Seen> seen() const;
    // How many requests of a path ending in "/" + method the peer read.
    int count(const std::string& method) const;

  private:
    void accept_loop();
    void serve(int peer, int number);

    Script script_;
    int upstream_port_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<int> accepted_ = 0;
    mutable std::mutex mutex_;
    int requests_ = 0;
    std::vector<Seen> seen_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace velmor::sync::testing
