#pragma once
// The HTTP front: the REST interface under /quorv/velmor/, static files of the program folder
// and the default page. Replies are ISO-8859-1 text/html.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/call.h"
#include "server/call_pool.h"
#include "server/request_body.h"

namespace velmor::server {

// The answer to one request, before it goes on the wire.
struct HttpReply {
    int status = 200;
    std::string body;  // bytes as sent
    std::string content_type;
};

// The default page, lines joined with CR LF.
std::string default_page();

// Static file of the program folder for a decoded request path, or nullopt when the path
// names no file of the extension table inside the folder (outside "templates").
std::optional<HttpReply> static_file(const std::filesystem::path& folder, std::string_view path);

// A REST path resolved to its method, before the body is read.
struct RestTarget {
    const MethodSpec* method = nullptr;
    std::string qualified;               // "Metodo.updateX"
    std::vector<JsonValue> path_values;  // of the segments after the method name
};

// The method a verb and path name, or the error reply when they name none.
std::variant<HttpReply, RestTarget> resolve_rest(std::string_view verb, std::string_view rest_path);
// The call with the values read from its body (nullopt: the body is no JSON value): bound,
// run and answered. abandoned as for run_call.
HttpReply run_rest(ServerContext& context, const RestTarget& target,
                   std::optional<std::vector<JsonValue>> body_values,
                   const std::atomic<bool>* abandoned = nullptr);

// One REST call on the calling thread: verb, decoded path after "/quorv/velmor/" and the body.
HttpReply rest_call(ServerContext& context, std::string_view verb, std::string_view rest_path,
                    std::string_view body);

// Reply text to ISO-8859-1 bytes; in XML replies characters outside Latin-1 become references.
std::string latin1_body(std::string_view utf8, ReplyKind kind);

// What one connection may send and how long it may take.
struct HttpLimits {
    std::size_t header_bytes = 64 * 1024;  // request line and headers; beyond: 431
    std::size_t body_bytes = 32u << 20;    // request body; beyond: 413
    std::chrono::seconds header_time{10};  // to receive a request's line and headers
    std::chrono::seconds body_time{120};   // to receive its body
    std::chrono::seconds idle_time{5};     // a kept-alive connection between requests
    // A worker that answered a kept-alive connection waits this long on it for the next
    // request, which it then runs itself; 0: it hands the connection back at once.
    std::chrono::milliseconds linger_time{2};
    // One thread serves the sockets: a second only adds wake-ups between them per call.
    int io_threads = 1;
};

// The listener: every socket is served by a few I/O threads without blocking; the remote
// calls run on the worker pool, at most CallLimits::workers at once. A worker that answered a
// kept-alive connection runs the calls that follow on it within the linger time itself.
class HttpFront {
  public:
    explicit HttpFront(ServerContext& context, const HttpLimits& limits = {});
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds the port (0: any free port); false when it cannot be bound.
    bool bind(const std::string& host, int port);
    int port() const { return port_; }
    // Serves on threads of its own; returns once the listener accepts connections.
    void start();
    // Stops listening and serving, finishes the calls running and joins the threads.
    void stop();

    // Calls a worker read and ran itself on the connection it had just answered.
    std::uint64_t calls_on_linger() const;
    // Workers waiting on a connection they answered, now.
    std::size_t lingering() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace velmor::server
