#include "server/http_front.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/text/codepage.h"

namespace velmor::server {

namespace {

namespace fs = std::filesystem;

constexpr const char* kContentType = "text/html; charset=ISO-8859-1";
constexpr std::string_view kClassName = "Metodo";

const char* const kPageLines[] = {
    "<html>",
    "<body style=\"background: linear-gradient(to right, #ffffff, #ffffff, #ffffff);\">",
    "<head>",
    "<meta charset=\"UTF-8\">",
    "<title>API Quorv</title>",
    "</head>",
    "<div style=\"text-align: right;\">",
    "<img src=\"https://www.quorv.com/img/logo.png\" srcset=\"https://www.quorv.com/img/logo.png "
    "1x, https://www.quorv.com/img/logo@2x.png 2x, https://www.quorv.com/img/logo@3x.png 3x\" "
    "alt=\"Quorv\" width=\"9%\">",
    "</div>",
    "<center style=\"margin-top: -4%; border: 0;\">",
    "<img src=\"https://www.quorv.com/img/api.png\" alt=\"Quorv\" width=\"50%\" border=\"0\">",
    "</center>",
    "</body>",
    "<footer>",
    "V2.02.00",
    "</footer>",
    "</html>",
    "",
    "",
};

struct Extension {
    std::string_view ext;
    std::string_view type;
};
constexpr Extension kExtensions[] = {
    {"css", "text/css"},    {"js", "text/javascript"}, {"png", "image/x-png"},
    {"htm", "text/html"},   {"html", "text/html"},     {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},     {"gif", "image/gif"},
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

HttpReply rest_error(std::string_view message) {
    return {500, latin1_body(error_object("error", message), ReplyKind::Text), kContentType};
}

// A session id in the platform's form; no session is kept, every call has its own.
std::string new_session_id() {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::uint64_t n = ++counter;
    return std::to_string(random() % 10000000) + "." + std::to_string(random() % 1000000) + "." +
           std::to_string(n % 1000000);
}

std::optional<std::string> named_session(std::string_view pragma) {
    const auto at = pragma.find("dssession=");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + 10;
    return std::string(pragma.substr(start, pragma.find(',', start) - start));
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The path of a request target: the query left out, %XX sequences decoded ("+" stays).
std::string decoded_path(std::string_view target) {
    target = target.substr(0, target.find('?'));
    std::string out;
    out.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            const int hi = hex_digit(target[i + 1]);
            const int lo = hex_digit(target[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += target[i];
    }
    return out;
}

}  // namespace

std::string default_page() {
    std::string page;
    for (const char* line : kPageLines) {
        page += line;
        page += "\r\n";
    }
    return page;
}

std::string latin1_body(std::string_view utf8, ReplyKind kind) {
    return kind == ReplyKind::Text ? text::utf8_to_latin1(utf8)
                                   : text::utf8_to_latin1_references(utf8);
}

std::optional<HttpReply> static_file(const fs::path& folder, std::string_view path) {
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    if (path.empty() || path.find('\0') != path.npos) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) {
        return std::nullopt;
    }
    const fs::path file = fs::weakly_canonical(root / fs::path(path), ec);
    if (ec || !fs::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    const fs::path relative = file.lexically_relative(root);
    if (relative.empty() || *relative.begin() == ".." || relative.is_absolute() ||
        lower(relative.begin()->string()) == "templates") {
        return std::nullopt;
    }
    std::string ext = lower(file.extension().string());
    if (!ext.empty()) {
        ext.erase(0, 1);
    }
    for (const Extension& e : kExtensions) {
        if (e.ext == ext) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            if (!in) {
                return std::nullopt;
            }
            return HttpReply{200, bytes.str(), std::string(e.type)};
        }
    }
    return std::nullopt;
}

std::variant<HttpReply, RestTarget> resolve_rest(std::string_view verb,
                                                 std::string_view rest_path) {
    std::vector<std::string_view> segments;
    for (std::size_t start = 0;;) {
        const std::size_t slash = rest_path.find('/', start);
        segments.push_back(rest_path.substr(start, slash - start));
        if (slash == rest_path.npos) {
            break;
        }
        start = slash + 1;
    }
    if (segments.size() < 2 || segments[0].empty() || segments[1].empty()) {
        return rest_error(
            "Invalid request format. /className/methodName and eventual parameters expected.");
    }
    if (segments[0] != kClassName) {
        return rest_error(std::string(segments[0]) + " class not found in the server class list");
    }
    const std::string_view posted = segments[1];
    std::string prefix;
    if (posted.front() != '"' && posted.front() != '\'') {
        if (verb == "POST") {
            prefix = "update";
        } else if (verb == "PUT") {
            prefix = "accept";
        } else if (verb == "DELETE") {
            prefix = "cancel";
        }
    }
    const std::string full = prefix + std::string(posted);
    RestTarget target;
    target.qualified = std::string(kClassName) + "." + full;
    target.method = verb == "POST" ? find_method(full) : nullptr;
    if (target.method == nullptr) {
        return rest_error(target.qualified + " method not found in the server method list");
    }
    for (std::size_t i = 2; i < segments.size(); ++i) {
        target.path_values.push_back(segment_value(segments[i]));
    }
    return target;
}

HttpReply run_rest(ServerContext& context, const RestTarget& target,
                   std::optional<std::vector<JsonValue>> from_body,
                   const std::atomic<bool>* abandoned) {
    std::vector<JsonValue> values = target.path_values;
    if (!from_body) {
        return rest_error("Message content is not a valid JSON value.");
    }
    values.insert(values.end(), std::make_move_iterator(from_body->begin()),
                  std::make_move_iterator(from_body->end()));
    from_body.reset();
    std::vector<ParamValue> bound;
    try {
        bound = bind_parameters(*target.method, target.qualified, values);
    } catch (const RequestError& e) {
        return rest_error(e.what());
    }
    values.clear();
    values.shrink_to_fit();
    CallResult r = run_call(context, *target.method, std::move(bound), abandoned);
    return {r.status, latin1_body(r.body, r.kind), kContentType};
}

HttpReply rest_call(ServerContext& context, std::string_view verb, std::string_view rest_path,
                    std::string_view body) {
    auto resolved = resolve_rest(verb, rest_path);
    if (auto* reply = std::get_if<HttpReply>(&resolved)) {
        return std::move(*reply);
    }
    return run_rest(context, std::get<RestTarget>(resolved), body_values(body));
}

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

}  // namespace

struct HttpFront::Impl {
    Impl(ServerContext& c, const HttpLimits& l)
        : context(c),
          limits(l),
          acceptor(io),
          accept_pause(io),
          workers(c.limits.workers, c.limits.queue) {}

    void accept();

    ServerContext& context;
    HttpLimits limits;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer accept_pause;  // after a failed accept, e.g. out of descriptors
    std::vector<std::thread> threads;
    // After the I/O context: the workers end first, so no call outlives the sockets' context.
    CallPool workers;
    std::atomic<std::uint64_t> calls_on_linger{0};
};

namespace {

// The socket of a connection as a synchronous stream that never waits: a write takes what the
// socket's buffer takes at once and a read what has arrived, and either fails with would_block
// when there is nothing to take. A worker writes a reply and reads the next request with it,
// without waking the I/O thread.
class AtOnce {
  public:
    explicit AtOnce(int fd) : fd_(fd) {}

    template <class Buffers>
    std::size_t write_some(const Buffers& buffers, beast::error_code& ec) {
        return transfer(buffers, ec, [this](msghdr& m) {
            return ::sendmsg(fd_, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
        });
    }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, beast::error_code& ec) {
        const std::size_t got =
            transfer(buffers, ec, [this](msghdr& m) { return ::recvmsg(fd_, &m, MSG_DONTWAIT); });
        if (!ec && got == 0 && beast::buffer_bytes(buffers) > 0) {
            ec = asio::error::eof;
        }
        return got;
    }

    template <class Buffers>
    std::size_t write_some(const Buffers& buffers) {
        return or_throw([&](beast::error_code& ec) { return write_some(buffers, ec); });
    }

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers) {
        return or_throw([&](beast::error_code& ec) { return read_some(buffers, ec); });
    }

  private:
    template <class Buffers, class Call>
    static std::size_t transfer(const Buffers& buffers, beast::error_code& ec, Call call) {
        std::array<iovec, 16> parts{};
        std::size_t count = 0;
        for (auto it = asio::buffer_sequence_begin(buffers);
             it != asio::buffer_sequence_end(buffers) && count < parts.size(); ++it) {
            const asio::mutable_buffer b = to_mutable(*it);
            parts[count++] = {b.data(), b.size()};
        }
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = count;
        const ssize_t done = call(message);
        if (done < 0) {
            ec = errno == EAGAIN || errno == EWOULDBLOCK
                     ? beast::error_code(asio::error::would_block)
                     : beast::error_code(errno, boost::system::system_category());
            return 0;
        }
        ec = {};
        return static_cast<std::size_t>(done);
    }

    static asio::mutable_buffer to_mutable(asio::const_buffer b) {
        return {const_cast<void*>(b.data()), b.size()};
    }

    template <class Call>
    static std::size_t or_throw(Call call) {
        beast::error_code ec;
        const std::size_t n = call(ec);
        if (ec) {
            throw boost::system::system_error(ec);
        }
        return n;
    }

    int fd_;
};

HttpReply busy_reply() {
    return {500, kBusyText, kContentType};
}

// The part of a decoded path after the REST root, or nullopt when the path is outside it.
std::optional<std::string> rest_of(const std::string& path) {
    constexpr std::string_view kRest = "/quorv/velmor/";
    if (!path.starts_with(kRest) && path != "/quorv/velmor") {
        return std::nullopt;
    }
    return path.size() > kRest.size() ? path.substr(kRest.size()) : std::string();
}

// One connection: requests read one after another (pipelined ones wait in the buffer and are
// answered in order), each under its time limits; a REST call runs on the workers while the
// connection waits for it. The worker that answered a kept-alive connection may go on reading
// and running its next requests; it hands the connection back to the I/O thread for anything
// else. Either the I/O thread or one worker touches the session at a time.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(HttpFront::Impl& front, tcp::socket socket)
        : front_(front),
          stream_(std::move(socket)),
          call_timer_(stream_.get_executor()),
          fd_(stream_.socket().native_handle()),
          protocol_(protocol_of(stream_.socket())) {}

    ~Session() {
        if (released_) {
            ::close(fd_);
        }
    }

    void begin() { read_header(); }

  private:
    using Request = http::request<http::string_body>;

    void new_parser() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(front_.limits.header_bytes));
        parser_->body_limit(front_.limits.body_bytes);
    }

    void read_header() {
        new_parser();
        wait_header();
    }

    // Reads on into the parser, which may hold part of the header already.
    void wait_header() {
        // A kept-alive connection with nothing more sent waits the idle time only.
        stream_.expires_after(served_ > 0 && buffer_.size() == 0 ? front_.limits.idle_time
                                                                 : front_.limits.header_time);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    self->on_header(ec);
                                });
    }

    void on_header(beast::error_code ec) {
        if (ec) {
            refuse(ec);
            return;
        }
        if (expects_continue()) {
            auto go_on =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(stream_, *go_on,
                              [self = shared_from_this(), go_on](beast::error_code e, std::size_t) {
                                  if (e) {
                                      self->close();
                                  } else {
                                      self->read_body();
                                  }
                              });
            return;
        }
        read_body();
    }

    bool expects_continue() const {
        return beast::iequals(parser_->get()[http::field::expect], "100-continue");
    }

    void read_body() {
        stream_.expires_after(front_.limits.body_time);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) {
                                 self->refuse(ec);
                             } else {
                                 self->stream_.expires_never();
                                 self->handle(self->parser_->release());
                             }
                         });
    }

    // A request that could not be read: the limits answer their status, the rest is closed.
    void refuse(beast::error_code ec) {
        if (ec == http::error::header_limit) {
            send_and_close(http::status::request_header_fields_too_large);
        } else if (ec == http::error::body_limit) {
            send_and_close(http::status::payload_too_large);
        } else if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
                   ec == asio::error::eof || ec == asio::error::connection_reset ||
                   ec == asio::error::operation_aborted) {
            close();
        } else {
            send_and_close(http::status::bad_request);
        }
    }

    void send_and_close(http::status status) {
        auto res = std::make_shared<http::response<http::string_body>>(status, 11);
        res->keep_alive(false);
        res->prepare_payload();
        stream_.expires_after(front_.limits.header_time);
        http::async_write(stream_, *res,
                          [self = shared_from_this(), res](beast::error_code, std::size_t) {
                              self->drain_and_close();
                          });
    }

    // After a refusal the peer may still be sending what it meant to: what it sends is read
    // and dropped for a moment, so that closing with unread bytes does not reset the
    // connection before the peer has read the refusal.
    void drain_and_close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(std::chrono::seconds(2));
        drain();
    }

    void drain() {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(64 * 1024),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec) {
                                        self->close();
                                    } else {
                                        self->drain();
                                    }
                                });
    }

    void close() {
        call_timer_.cancel();  // its wait holds the session
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    // Takes in the request: the session id of its reply is set and the request counted.
    void take(Request req) {
        request_ = std::move(req);
        ++served_;
        const auto session = named_session(request_[http::field::pragma]);
        pragma_ = "dssession=" + session.value_or(new_session_id()) + ",dssessionexpires=1200000";
    }

    void handle(Request req) {
        const std::string path = decoded_path(req.target());
        if (const auto rest = rest_of(path)) {
            take(std::move(req));
            auto resolved = resolve_rest(request_.method_string(), *rest);
            if (auto* reply = std::get_if<HttpReply>(&resolved)) {
                respond(std::move(*reply));
            } else {
                start_call(std::move(std::get<RestTarget>(resolved)));
            }
            return;
        }
        request_ = std::move(req);
        ++served_;
        pragma_.clear();
        if (auto file = path != "/" ? static_file(front_.context.folder, path) : std::nullopt) {
            respond(std::move(*file));
        } else {
            respond({200, default_page(), kContentType});
        }
    }

    // The body of the request taken in, which alone holds it from now on.
    std::shared_ptr<std::string> take_body() {
        auto body = std::make_shared<std::string>(std::move(request_.body()));
        request_.body().clear();
        return body;
    }

    // The call goes to the workers; its result, the busy refusal or its deadline's failure
    // form comes back on this connection's strand, whichever is first.
    void start_call(RestTarget target) {
        auto pending = std::make_shared<PendingCall>();
        // Armed before the job is queued: from then on the worker may touch the timer.
        watch(pending, *target.method);
        auto job = [self = shared_from_this(), pending, body = take_body(),
                    target = std::move(target)]() mutable {
            self->serve(std::move(pending), std::move(target), std::move(body));
        };
        release_socket();
        if (!front_.workers.submit(pending, std::move(job))) {
            pending->abandon();
            unwatch();
            own_socket();
            respond(busy_reply());
        }
    }

    // While a worker has the connection its socket is out of the I/O thread's poll set, which
    // would otherwise wake for every request the worker reads itself. On the strand only.
    void release_socket() {
        beast::error_code ec;
        stream_.socket().release(ec);
        released_ = !ec;
    }

    void own_socket() {
        if (released_) {
            beast::error_code ec;
            stream_.socket().assign(protocol_, fd_, ec);
            if (ec) {
                ::close(fd_);  // the stream's next operation fails and the session ends
            }
            released_ = false;
        }
    }

    static tcp::socket::protocol_type protocol_of(const tcp::socket& socket) {
        beast::error_code ec;
        return socket.local_endpoint(ec).protocol();
    }

    // The call is the session's pending one until its deadline, whose handler answers on the
    // strand unless the call is done by then. The connection's one timer is armed for its first
    // call and moved on only when it fires: a call that ends, or the next one, only changes what
    // it watches, so a worker running call after call never wakes the I/O thread for it.
    void watch(const std::shared_ptr<PendingCall>& pending, const MethodSpec& method) {
        const auto until = std::chrono::steady_clock::now() + front_.context.limits.deadline;
        std::lock_guard lock(watch_mutex_);
        watched_ = pending;
        watched_method_ = &method;
        watched_until_ = until;
        if (!timer_armed_) {
            timer_armed_ = true;
            arm_timer(until);
        }
    }

    void unwatch() {
        std::lock_guard lock(watch_mutex_);
        watched_.reset();
    }

    // With watch_mutex_ held, and no wait pending on the timer.
    void arm_timer(std::chrono::steady_clock::time_point at) {
        call_timer_.expires_at(at);
        call_timer_.async_wait(
            [self = shared_from_this()](beast::error_code ec) { self->on_timer(ec); });
    }

    void on_timer(beast::error_code ec) {
        std::shared_ptr<PendingCall> pending;
        const MethodSpec* method = nullptr;
        {
            std::lock_guard lock(watch_mutex_);
            if (ec || !watched_) {
                timer_armed_ = false;
                return;
            }
            if (std::chrono::steady_clock::now() < watched_until_) {
                arm_timer(watched_until_);  // a later call's deadline
                return;
            }
            pending = std::exchange(watched_, nullptr);
            method = watched_method_;
            timer_armed_ = false;
        }
        const auto was = pending->abandon();
        if (!was) {
            return;  // the result is on its way
        }
        own_socket();
        if (*was == PendingCall::State::Queued) {
            respond(busy_reply());
            return;
        }
        CallResult r = failed_call(*method, deadline_message(front_.context.limits));
        respond({r.status, latin1_body(r.body, r.kind), kContentType});
    }

    // On a worker: runs the call and writes its reply as far as the socket takes it at once.
    // The front no longer touches the connection once the call is done: the worker goes on
    // with the next request it can read and run itself, or hands the connection back to the
    // I/O thread.
    void serve(std::shared_ptr<PendingCall> pending, RestTarget target,
               std::shared_ptr<std::string> body) {
        for (;;) {
            if (!pending->start()) {
                return;
            }
            // The body is let go once read: an upload's document lives on in its parameter.
            auto values = body_values(*body);
            body.reset();
            HttpReply reply =
                run_rest(front_.context, target, std::move(values), &pending->abandoned());
            if (!pending->complete()) {
                return;
            }
            unwatch();
            auto out = response(std::move(reply));
            AtOnce socket(fd_);
            beast::error_code ec;
            http::write(socket, out->serializer, ec);
            if (ec || !out->serializer.is_done() || !out->message.keep_alive()) {
                asio::post(stream_.get_executor(), [self = shared_from_this(), out, ec]() {
                    self->own_socket();
                    if (ec && ec != asio::error::would_block) {
                        self->close();
                    } else {
                        self->send(out);
                    }
                });
                return;
            }
            auto next = next_call();
            if (!next) {
                return;
            }
            front_.calls_on_linger.fetch_add(1, std::memory_order_relaxed);
            target = std::move(next->first);
            body = std::move(next->second);
            pending = std::make_shared<PendingCall>();
            watch(pending, *target.method);
        }
    }

    // On a worker after a reply written whole: the next request when it is a call that arrives
    // whole within the linger time; otherwise the connection is handed back to the I/O thread,
    // which goes on from what was read, and nullopt.
    std::optional<std::pair<RestTarget, std::shared_ptr<std::string>>> next_call() {
        new_parser();
        const int fd = fd_;
        const auto until = std::chrono::steady_clock::now() + front_.limits.linger_time;
        AtOnce socket(fd);
        beast::error_code ec;
        bool waits = false;  // for leave to send its body: the I/O thread answers it
        for (bool first = true;; first = false) {
            // Pipelined bytes are read on at once, unless a call waits for the worker.
            const bool buffered = first && buffer_.size() > 0;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            const auto waited =
                front_.workers.linger(fd, buffered ? std::chrono::milliseconds(0)
                                                   : std::max(left, std::chrono::milliseconds(0)));
            if (waited == CallPool::Linger::Needed ||
                (waited == CallPool::Linger::TimedOut && !buffered)) {
                hand_back({});
                return std::nullopt;
            }
            if (!parser_->is_header_done()) {
                http::read_header(socket, buffer_, *parser_, ec);
            }
            waits = !ec && expects_continue();
            if (!ec && !waits) {
                http::read(socket, buffer_, *parser_, ec);
            }
            if (ec != asio::error::would_block) {
                break;
            }
            ec = {};
            if (waits) {
                break;
            }
        }
        const auto rest =
            ec || waits ? std::nullopt : rest_of(decoded_path(parser_->get().target()));
        if (!rest) {
            hand_back(ec);
            return std::nullopt;
        }
        auto resolved = resolve_rest(parser_->get().method_string(), *rest);
        auto* target = std::get_if<RestTarget>(&resolved);
        if (target == nullptr) {
            hand_back({});  // the I/O thread answers the refusal
            return std::nullopt;
        }
        take(parser_->release());
        return std::pair{std::move(*target), take_body()};
    }

    // The I/O thread goes on with the request as far as a worker read it.
    void hand_back(beast::error_code ec) {
        asio::post(stream_.get_executor(), [self = shared_from_this(), ec] {
            self->own_socket();
            if (ec) {
                self->refuse(ec);
            } else if (!self->parser_->is_header_done()) {
                self->wait_header();
            } else if (!self->parser_->is_done() || self->expects_continue()) {
                self->on_header({});
            } else {
                self->handle(self->parser_->release());
            }
        });
    }

    // A reply on its way: the response and how much of it was written.
    struct Outgoing {
        explicit Outgoing(http::response<http::string_body> r)
            : message(std::move(r)), serializer(message) {}
        http::response<http::string_body> message;
        http::response_serializer<http::string_body> serializer;
    };

    // The response of the request being answered, which is let go.
    std::shared_ptr<Outgoing> response(HttpReply reply) {
        http::response<http::string_body> res(static_cast<http::status>(reply.status),
                                              request_.version());
        res.set(http::field::content_type, reply.content_type);
        if (!pragma_.empty()) {
            res.set(http::field::pragma, pragma_);
        }
        res.keep_alive(request_.keep_alive());
        const bool head = request_.method() == http::verb::head;
        const std::size_t length = reply.body.size();
        res.body() = head ? std::string() : std::move(reply.body);
        res.prepare_payload();
        if (head) {
            res.content_length(length);
        }
        // The request's body is no longer needed.
        request_ = {};
        return std::make_shared<Outgoing>(std::move(res));
    }

    void respond(HttpReply reply) {
        unwatch();
        send(response(std::move(reply)));
    }

    // Writes what is left of the reply, then reads the next request or closes.
    void send(std::shared_ptr<Outgoing> out) {
        const bool keep = out->message.keep_alive();
        if (out->serializer.is_done()) {
            after_reply(beast::error_code{}, keep);
            return;
        }
        stream_.expires_after(front_.limits.body_time);
        auto& serializer = out->serializer;
        http::async_write(stream_, serializer,
                          [self = shared_from_this(), out = std::move(out), keep](
                              beast::error_code ec, std::size_t) { self->after_reply(ec, keep); });
    }

    void after_reply(beast::error_code ec, bool keep) {
        if (ec || !keep) {
            close();
        } else {
            read_header();
        }
    }

    HttpFront::Impl& front_;
    beast::tcp_stream stream_;
    asio::steady_timer call_timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Request request_;
    std::string pragma_;
    std::mutex watch_mutex_;
    std::shared_ptr<PendingCall> watched_;
    const MethodSpec* watched_method_ = nullptr;
    std::chrono::steady_clock::time_point watched_until_;
    bool timer_armed_ = false;
    int served_ = 0;
    const int fd_;
    const tcp::socket::protocol_type protocol_;
    bool released_ = false;  // the socket is out of the I/O thread's hands
};

}  // namespace

void HttpFront::Impl::accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (ec) {
            // Out of descriptors or memory: the connection stays in the backlog and is
            // taken once sockets are closed, instead of a busy loop of failures.
            accept_pause.expires_after(std::chrono::milliseconds(100));
            accept_pause.async_wait([this](beast::error_code e) {
                if (!e && acceptor.is_open()) {
                    accept();
                }
            });
            return;
        }
        beast::error_code ignored;
        // Replies go out at once, not held back for the peer's acknowledgement.
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Session>(*this, std::move(socket))->begin();
        accept();
    });
}

HttpFront::HttpFront(ServerContext& context, const HttpLimits& limits)
    : impl_(std::make_unique<Impl>(context, limits)) {}

HttpFront::~HttpFront() {
    stop();
}

bool HttpFront::bind(const std::string& host, int port) {
    beast::error_code ec;
    tcp::resolver resolver(impl_->io);
    const auto found = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        errno = EADDRNOTAVAIL;
        return false;
    }
    const tcp::endpoint endpoint = *found.begin();
    tcp::acceptor& a = impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    // SO_REUSEADDR only: a port another process listens on must fail to bind.
    if (!ec) {
        a.set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        a.bind(endpoint, ec);
    }
    if (!ec) {
        a.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        errno = ec.value();
        a.close(ec);
        return false;
    }
    port_ = a.local_endpoint().port();
    return true;
}

void HttpFront::start() {
    impl_->accept();
    for (int i = 0; i < std::max(1, impl_->limits.io_threads); ++i) {
        impl_->threads.emplace_back([this] { impl_->io.run(); });
    }
}

void HttpFront::stop() {
    if (!impl_) {
        return;
    }
    impl_->workers.end_lingering();
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->accept_pause.cancel();
    impl_->io.stop();
    for (std::thread& t : impl_->threads) {
        t.join();
    }
    impl_->threads.clear();
}

std::uint64_t HttpFront::calls_on_linger() const {
    return impl_->calls_on_linger.load();
}

std::size_t HttpFront::lingering() const {
    return impl_->workers.lingering();
}

}  // namespace velmor::server
