/*
 * Sends requests to a loopback server in the shape the agents' client gives them. RestClient keeps
 * one connection for repeated posts, while http_call and http_request open a new one each time and
 * also return headers; both routes build their method calls with method_path and client_body. The
 * socket functions at the end work below HTTP, for picking a port or writing raw bytes.
 */
#include "testing/rest_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <httplib.h>

#include "platform/text/codepage.h"

namespace velmor::testkit {

namespace {

// The search resumes behind the inserted text, so a replacement is not scanned again. from must
// not be empty, because an empty string matches at every position.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos;
         at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
}

}  // namespace

// The parameters "a\r\nb" and "5%" become {"_parameters":["ab", "5XXPORCENTAJEXX"]}. A lone CR or
// LF stays, and an empty list gives an empty array.
std::string client_body(const std::vector<std::string>& params) {
    std::string body = "{\"_parameters\":[";
    for (std::size_t i = 0; i < params.size(); ++i) {
        body += (i > 0 ? ", \"" : "\"") + params[i] + "\"";
    }
    body += "]}";
    replace_all(body, "\r\n", "");
    replace_all(body, "%", "XXPORCENTAJEXX");
    return text::utf8_to_cp1252(body);
}

std::string method_path(std::string_view method) {
    return "/quorv/velmor/Metodo/" + std::string(method);
}

// Nothing is connected here: httplib opens the connection on the first request, so a wrong port
// shows up only in post().
RestClient::RestClient(int port, std::chrono::seconds read_timeout,
                       std::chrono::milliseconds connect_timeout)
    : http_(std::make_unique<httplib::Client>("127.0.0.1", port)) {
    http_->set_keep_alive(true);
    http_->set_tcp_nodelay(true);  // as the client's libcurl does
    http_->set_read_timeout(read_timeout);
    http_->set_connection_timeout(connect_timeout);
}

// Defined here, where httplib::Client is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
RestClient::~RestClient() = default;

std::optional<RestReply> RestClient::post(std::string_view method,
                                          const std::vector<std::string>& params) {
    const auto r = http_->Post(method_path(method), client_body(params), "application/json");
    // Only a missing reply lands here; an HTTP error status is still a reply. error_ is not
    // cleared on success, so it is meaningful only right after a nullopt.
    if (!r) {
        error_ = httplib::to_string(r.error());
        return std::nullopt;
    }
    return RestReply{r->status, r->body};
}

std::string RestClient::call(std::string_view method, const std::vector<std::string>& params) {
    const auto r = post(method, params);
    // Both failures end in one exception, whose text tells them apart: status and body when the
    // server answered, or the stored error when it did not.
    if (!r || r->status != 200) {
        throw std::runtime_error(
            std::string(method) +
            " failed: " + (r ? std::to_string(r->status) + " " + r->body : "no reply, " + error_));
    }
    return r->body;
}

std::string Reply::header(const std::string& name) const {
    // The map compares names case-sensitively, so "content-type" does not find "Content-Type".
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

Reply http_request(int port, std::string_view verb, std::string_view path, std::string_view body,
                   const std::multimap<std::string, std::string>& headers) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(60));
    httplib::Headers h(headers.begin(), headers.end());
    const std::string p(path);
    const std::string b(body);
    // Verbs must be in upper case; another one throws before anything is sent. GET drops the body.
    auto send = [&]() -> httplib::Result {
        if (verb == "GET") {
            return client.Get(p, h);
        }
        if (verb == "POST") {
            return client.Post(p, h, b, "application/json");
        }
        if (verb == "PUT") {
            return client.Put(p, h, b, "application/json");
        }
        if (verb == "DELETE") {
            return client.Delete(p, h, b, "application/json");
        }
        throw std::invalid_argument("verb");
    };
    const httplib::Result r = send();
    Reply reply;
    if (!r) {
        return reply;
    }
    reply.status = r->status;
    // Kept beside the converted text because conversion changes lengths: the single byte E9
    // becomes two bytes in UTF-8.
    reply.bytes = r->body;
    reply.body = text::latin1_to_utf8(r->body);
    for (const auto& [k, v] : r->headers) {
        reply.headers.emplace(k, v);
    }
    return reply;
}

Reply http_call(int port, std::string_view method, const std::vector<std::string>& params) {
    return http_request(port, "POST", method_path(method), client_body(params));
}

int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("socket");
    }
    // sin_port stays 0, which makes bind pick a free port; getsockname then reads back which one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    // Checked after the close, so a failure does not leak the descriptor.
    if (!ok) {
        throw std::runtime_error("no free loopback port");
    }
    return ntohs(a.sin_port);
}

// The caller owns the returned descriptor and must close it. A failure to create the socket also
// gives -1.
int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace velmor::testkit
