#pragma once
// The agents' client's REST calls as tests and benches make them: the body built as that client
// builds it, posted over one keep-alive loopback connection with TCP_NODELAY; and single requests
// of any verb with the reply's headers.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Client;
}

namespace velmor::testkit {

// {"_parameters":["a", "b"]} with CR LF pairs removed and "%" replaced by "XXPORCENTAJEXX",
// as Windows-1252 bytes. Values are not escaped.
std::string client_body(const std::vector<std::string>& params);

// "/quorv/velmor/Metodo/<method>".
std::string method_path(std::string_view method);

struct RestReply {
    int status = 0;
    std::string body;  // the bytes as received
};

// One keep-alive connection to 127.0.0.1:port.
class RestClient {
  public:
    explicit RestClient(int port, std::chrono::seconds read_timeout = std::chrono::seconds(120),
                        std::chrono::milliseconds connect_timeout = std::chrono::seconds(30));
    ~RestClient();
    RestClient(const RestClient&) = delete;
    RestClient& operator=(const RestClient&) = delete;

    // POST /quorv/velmor/Metodo/<method>; nullopt when no reply came.
    std::optional<RestReply> post(std::string_view method, const std::vector<std::string>& params);
    // The body of a status-200 reply; throws std::runtime_error otherwise.
    std::string call(std::string_view method, const std::vector<std::string>& params);
    // Why the last post got no reply.
    const std::string& error() const { return error_; }

  private:
    std::unique_ptr<httplib::Client> http_;
    std::string error_;
};

struct Reply {
    int status = 0;     // 0 when the request failed on the wire
    std::string body;   // UTF-8, read from the ISO-8859-1 bytes
    std::string bytes;  // as received
    std::multimap<std::string, std::string> headers;
    // The first value of a header; "" when absent.
    std::string header(const std::string& name) const;
};

// One request (GET, POST, PUT or DELETE) on a new connection to 127.0.0.1:port.
Reply http_request(int port, std::string_view verb, std::string_view path, std::string_view body,
                   const std::multimap<std::string, std::string>& headers = {});
// POST /quorv/velmor/Metodo/<method> with the client's body of params, on a new connection.
Reply http_call(int port, std::string_view method, const std::vector<std::string>& params);

// A port of 127.0.0.1 that was free a moment ago (for a server in another process).
int free_loopback_port();

// A plain TCP socket connected to 127.0.0.1:port, for tests that speak to a server byte by
// byte; -1 when the connection is refused.
int connect_loopback(int port);

}  // namespace velmor::testkit
