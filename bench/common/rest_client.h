#pragma once
// The agents' client's REST call as the benchmarks and the server tests make it: the body built
// as that client builds it, posted over one keep-alive loopback connection with TCP_NODELAY.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Client;
}

namespace velmor::bench {

// {"_parameters":["a", "b"]} with CR LF pairs removed and "%" replaced by "XXPORCENTAJEXX",
// as Windows-1252 bytes. Values are not escaped.
std::string client_body(const std::vector<std::string>& params);

struct RestReply {
    int status = 0;
    std::string body;  // the bytes as received
};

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

  private:
    std::unique_ptr<httplib::Client> http_;
    std::string error_;  // why the last post got no reply
};

}  // namespace velmor::bench
