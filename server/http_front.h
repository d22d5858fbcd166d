#pragma once
// The HTTP front: the REST interface under /quorv/velmor/, static files of the program folder
// and the default page. Replies are ISO-8859-1 text/html.
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "server/call.h"
#include "server/call_pool.h"

namespace httplib {
class Server;
}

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

// One REST call: verb, decoded path after "/quorv/velmor/" and the body bytes. With workers,
// the method runs on them within the context's deadline; without, on the calling thread.
HttpReply rest_call(ServerContext& context, std::string_view verb, std::string_view rest_path,
                    std::string_view body, CallPool* workers = nullptr);

// Reply text to ISO-8859-1 bytes; in XML replies characters outside Latin-1 become references.
std::string latin1_body(std::string_view utf8, ReplyKind kind);

class HttpFront {
  public:
    explicit HttpFront(ServerContext& context, int threads = 64);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds the port (0: any free port); false when it cannot be bound.
    bool bind(const std::string& host, int port);
    int port() const { return port_; }
    // Serves on a thread of its own; returns once the listener accepts connections.
    void start();
    // Stops listening, finishes the requests in progress and joins the thread.
    void stop();

  private:
    ServerContext& context_;
    CallPool workers_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int socket_ = -1;  // the listening socket, once bound
    int port_ = 0;
};

}  // namespace velmor::server
