/*
 * Serves scripted HTTP replies on a loopback port. One thread accepts connections and starts a
 * thread for each, which reads a request, records it, asks the script what to do and then answers
 * from its own text or from an upstream server. Waits for incoming bytes are cut into short polls,
 * so the stop flag set by the destructor is noticed by every thread. The request counter and the
 * record are shared between the connection threads under one mutex.
 */
#include "client/sync/tests/kept_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

#include "platform/text/ascii.h"

namespace velmor::sync::testing {
namespace {

// Waits for bytes; false once the peer should stop or the socket has none to give.
bool readable(int fd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd waiting{fd, POLLIN, 0};
        // Waits 20 ms at most, then looks at `stop` again. A positive result can also mean a
        // hang-up or an error on the socket; the accept() or recv() that follows finds that out.
        const int n = ::poll(&waiting, 1, 20);
        if (n > 0) {
            return true;
        }
        if (n < 0) {
            return false;
        }
    }
    return false;
}

// One message (head and Content-Length body) from the socket, the bytes after it kept in
// `buffer`; nullopt when the socket ended first.
std::optional<std::string> read_message(int fd, std::string& buffer,
                                        const std::atomic<bool>& stop) {
    // The full length of the message, unknown (npos) until the blank line that ends the head has
    // arrived.
    std::size_t wanted = std::string::npos;
    for (;;) {
        if (wanted == std::string::npos) {
            const std::size_t end = buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t body = 0;
                // Starts at the end of the request or status line and takes one header per turn.
                // The last header ends where the blank line begins, so `at` reaches `end` and the
                // loop stops; a head without headers starts there and is not walked at all.
                for (std::size_t at = buffer.find("\r\n"); at < end;) {
                    const std::size_t next = buffer.find("\r\n", at + 2);
                    const std::string_view line(buffer.data() + at + 2, next - at - 2);
                    constexpr std::string_view kLength = "content-length:";
                    if (line.size() > kLength.size() &&
                        text::ascii_iequal(line.substr(0, kLength.size()), kLength)) {
                        body = std::stoul(std::string(line.substr(kLength.size())));
                    }
                    at = next;
                }
                // The 4 is the blank line's "\r\n\r\n". "GET / HTTP/1.1" without headers or body
                // ends at 14, so 18 bytes are wanted. Without a Content-Length the body counts as
                // empty.
                wanted = end + 4 + body;
            }
        }
        if (wanted != std::string::npos && buffer.size() >= wanted) {
            std::string message = buffer.substr(0, wanted);
            // What follows the message may be the start of the next one, so it stays for the next
            // call.
            buffer.erase(0, wanted);
            return message;
        }
        char chunk[16384];
        if (!readable(fd, stop)) {
            return std::nullopt;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means the other side closed; a message that is only partly read is given up.
        if (n <= 0) {
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
// by the other side into an error result; without it SIGPIPE would end the whole test program.
bool send_all(int fd, std::string_view bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The stated length lets a client find the end of the reply on a connection that stays open: for
// "/a" the body is "<R>/a</R>", 9 bytes.
std::string own_reply(const std::string& path) {
    const std::string body = "<R>" + path + "</R>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

int listen_on_loopback(int backlog, int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which asks the system for a free one; getsockname() then tells which it
    // gave.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) {
            ::close(listener);
        }
        throw std::runtime_error("no loopback socket");
    }
    port = ntohs(address.sin_port);
    return listener;
}

KeptPeer::KeptPeer(Script script, int upstream_port)
    : script_(std::move(script)), upstream_port_(upstream_port) {
    // The socket listens before the thread starts, so port() and url() are valid as soon as the
    // constructor returns.
    listener_ = listen_on_loopback(16, port_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

KeptPeer::~KeptPeer() {
    // The order matters: the accepting thread is the one that adds to connections_, so it must
    // have ended before that list is walked, and the listener is closed once nothing polls it.
    stop_ = true;
    acceptor_.join();
    for (std::thread& t : connections_) {
        t.join();
    }
    ::close(listener_);
}

std::string KeptPeer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<KeptPeer::Seen> KeptPeer::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

int KeptPeer::count(const std::string& method) const {
    int n = 0;
    for (const Seen& s : seen()) {
        n += s.path.ends_with("/" + method) ? 1 : 0;
    }
    return n;
}

void KeptPeer::accept_loop() {
    while (readable(listener_, stop_)) {
        const int peer = ::accept(listener_, nullptr, nullptr);
        if (peer >= 0) {
            const int number = ++accepted_;
            connections_.emplace_back([this, peer, number] { serve(peer, number); });
        }
    }
}

void KeptPeer::serve(int peer, int number) {
    int upstream = -1;
    std::string from_client, from_upstream;
    for (int k = 0;; ++k) {
        const std::optional<std::string> request = read_message(peer, from_client, stop_);
        if (!request) {
            break;
        }
        const std::size_t start = request->find(' ') + 1;
        const std::string path = request->substr(start, request->find(' ', start) - start);
        int n = 0;
        {
            // Number and record are taken under one lock, so request n is always seen_[n]. The
            // script is called after the lock is released and may therefore call seen() or count()
            // itself.
            std::lock_guard lock(mutex_);
            n = requests_++;
            seen_.push_back({path, number});
        }
        const Act act = script_(n, k, path);
        if (act == Act::CloseUnanswered) {
            break;
        }
        std::string reply = own_reply(path);
        if (upstream_port_ != 0) {
            // Opened at the first request passed on and reused for the later ones of this
            // connection.
            if (upstream < 0) {
                upstream = connect_to(upstream_port_);
            }
            std::optional<std::string> passed;
            if (upstream >= 0 && send_all(upstream, *request)) {
                passed = read_message(upstream, from_upstream, stop_);
            }
            if (!passed) {
                break;
            }
            reply = std::move(*passed);
        }
        // By now the upstream has received the request and replied; the client just never learns
        // of it.
        if (act == Act::PassThenClose) {
            break;
        }
        if (act == Act::CutHeaders) {
            // Sends the status line alone, so the client gets a head that never ends.
            send_all(peer, reply.substr(0, reply.find("\r\n") + 2));
            break;
        }
        if (!send_all(peer, reply) || act == Act::AnswerThenClose) {
            break;
        }
    }
    ::shutdown(peer, SHUT_RDWR);
    ::close(peer);
    if (upstream >= 0) {
        ::close(upstream);
    }
}

}  // namespace velmor::sync::testing
