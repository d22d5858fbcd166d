#include "server/http_front.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <httplib.h>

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

std::optional<std::string> named_session(const httplib::Request& req) {
    const std::string pragma = req.get_header_value("Pragma");
    const auto at = pragma.find("dssession=");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + 10;
    return pragma.substr(start, pragma.find(',', start) - start);
}

// The method on the workers: its result, the busy refusal when no worker takes it in time,
// or its failure form when it runs past the deadline.
HttpReply bounded_call(ServerContext& context, CallPool& workers, const MethodSpec& method,
                       std::vector<ParamValue> values) {
    const auto deadline = std::chrono::steady_clock::now() + context.limits.deadline;
    auto pending = std::make_shared<PendingCall>();
    auto job = [&context, &method, pending, values = std::move(values)]() mutable {
        if (pending->start()) {
            pending->finish(run_call(context, method, std::move(values), &pending->abandoned()));
        }
    };
    const HttpReply busy{500, kBusyText, kContentType};
    if (!workers.submit(pending, std::move(job))) {
        return busy;
    }
    PendingCall::State state = PendingCall::State::Queued;
    std::optional<CallResult> r = pending->wait_until(deadline, state);
    if (!r) {
        if (state == PendingCall::State::Queued) {
            return busy;
        }
        r = failed_call(method, deadline_message(context.limits));
    }
    return {r->status, latin1_body(r->body, r->kind), kContentType};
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

HttpReply rest_call(ServerContext& context, std::string_view verb, std::string_view rest_path,
                    std::string_view body, CallPool* workers) {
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
    const std::string qualified = std::string(kClassName) + "." + full;
    const MethodSpec* method = verb == "POST" ? find_method(full) : nullptr;
    if (method == nullptr) {
        return rest_error(qualified + " method not found in the server method list");
    }
    std::vector<JsonValue> values;
    for (std::size_t i = 2; i < segments.size(); ++i) {
        values.push_back(segment_value(segments[i]));
    }
    auto from_body = body_values(body);
    if (!from_body) {
        return rest_error("Message content is not a valid JSON value.");
    }
    values.insert(values.end(), std::make_move_iterator(from_body->begin()),
                  std::make_move_iterator(from_body->end()));
    std::vector<ParamValue> bound;
    try {
        bound = bind_parameters(*method, qualified, values);
    } catch (const RequestError& e) {
        return rest_error(e.what());
    }
    if (workers != nullptr) {
        return bounded_call(context, *workers, *method, std::move(bound));
    }
    CallResult r = run_call(context, *method, std::move(bound));
    return {r.status, latin1_body(r.body, r.kind), kContentType};
}

HttpFront::HttpFront(ServerContext& context, int threads)
    : context_(context),
      workers_(context.limits.workers, context.limits.queue),
      http_(std::make_unique<httplib::Server>()) {
    const auto pool_size = static_cast<std::size_t>(threads);
    http_->new_task_queue = [pool_size] { return new httplib::ThreadPool(pool_size); };
    // SO_REUSEADDR only: a port another process listens on must fail to bind.
    http_->set_socket_options([this](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        socket_ = sock;
    });
    // Replies go out at once, not held back for the peer's acknowledgement.
    http_->set_tcp_nodelay(true);
    http_->set_keep_alive_max_count(1000);
    http_->set_payload_max_length(256u * 1024u * 1024u);

    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        HttpReply reply;
        constexpr std::string_view kRest = "/quorv/velmor/";
        const std::string_view path = req.path;
        if (path.starts_with(kRest) || path == "/quorv/velmor") {
            const std::string_view rest =
                path.size() > kRest.size() ? path.substr(kRest.size()) : std::string_view();
            reply = rest_call(context_, req.method, rest, req.body, &workers_);
            const auto session = named_session(req);
            res.set_header("Pragma", "dssession=" + session.value_or(new_session_id()) +
                                         ",dssessionexpires=1200000");
        } else if (auto file = path != "/" ? static_file(context_.folder, path) : std::nullopt) {
            reply = std::move(*file);
        } else {
            reply = {200, default_page(), kContentType};
        }
        res.status = reply.status;
        res.set_content(reply.body, reply.content_type.c_str());
    };
    http_->Get(".*", handler);
    http_->Post(".*", handler);
    http_->Put(".*", handler);
    http_->Delete(".*", handler);
    http_->Patch(".*", handler);
    http_->Options(".*", handler);
    http_->set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                    std::exception_ptr ep) {
        std::string message = "Error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        res.status = 500;
        res.set_content(latin1_body(error_object("error", message), ReplyKind::Text), kContentType);
    });
}

HttpFront::~HttpFront() {
    stop();
}

bool HttpFront::bind(const std::string& host, int port) {
    const int bound =
        port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        return false;
    }
    // The library listens with a backlog of 5: a burst of agents connecting at once would
    // see their connections dropped and retried a second later.
    ::listen(socket_, SOMAXCONN);
    port_ = bound;
    return true;
}

void HttpFront::start() {
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    while (!http_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void HttpFront::stop() {
    if (thread_.joinable()) {
        http_->stop();
        thread_.join();
    }
}

}  // namespace velmor::server
