/*
 * Builds the request body, posts it through one HTTP client kept for the object's lifetime, and
 * sorts the outcome. post hands back a reply of whatever status, while call builds on it and turns
 * a missing reply or a status other than 200 into an exception.
 */
#include "bench/common/rest_client.h"

#include <stdexcept>

#include <httplib.h>

#include "platform/text/codepage.h"

namespace velmor::bench {

namespace {

// The search resumes after the inserted text, so a replacement is not itself searched again; from
// must not be empty, or the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos;
         at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
}

}  // namespace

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

RestClient::RestClient(int port, std::chrono::seconds read_timeout,
                       std::chrono::milliseconds connect_timeout)
    : http_(std::make_unique<httplib::Client>("127.0.0.1", port)) {
    http_->set_keep_alive(true);
    http_->set_tcp_nodelay(true);  // as the client's libcurl does
    http_->set_read_timeout(read_timeout);
    http_->set_connection_timeout(connect_timeout);
}

// Defined here because unique_ptr needs the complete httplib::Client to delete it, and the header
// only declares that class.
RestClient::~RestClient() = default;

std::optional<RestReply> RestClient::post(std::string_view method,
                                          const std::vector<std::string>& params) {
    const auto r = http_->Post("/quorv/velmor/Metodo/" + std::string(method), client_body(params),
                               "application/json");
    if (!r) {
        error_ = httplib::to_string(r.error());
        return std::nullopt;
    }
    return RestReply{r->status, r->body};
}

std::string RestClient::call(std::string_view method, const std::vector<std::string>& params) {
    const auto r = post(method, params);
    // Without a reply, post has just set error_, so the message carries this call's reason.
    if (!r || r->status != 200) {
        throw std::runtime_error(
            std::string(method) +
            " failed: " + (r ? std::to_string(r->status) + " " + r->body : "no reply, " + error_));
    }
    return r->body;
}

}  // namespace velmor::bench
