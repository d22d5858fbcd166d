#pragma once
// Requests of the synchronisation to the route-sales server: the body, the wire (libcurl) and
// the judgement of a reply.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "messages/documents/binding.h"

namespace velmor::sync {

// A request that got no reply: no network, unknown host, refused connection, time-out, bad
// address. what() holds "Invalid url", "Service Unavailable" or "Timeout" as the case is.
class TransportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The character set a reply declares in its Content-Type; none declared is ISO-8859-1, as the
// server sends.
enum class Charset { Latin1, Windows1252, Utf8 };

struct HttpReply {
    int status = 0;
    std::string body;  // bytes as received
    Charset charset = Charset::Latin1;
};

// The charset of a Content-Type value; nullopt for one the client does not read.
std::optional<Charset> charset_of(std::string_view content_type);

// The reply's body as UTF-8, read in its charset.
std::string reply_text(const HttpReply& reply);

// A reply's text for a message: at most kExcerptChars characters, with a note of the cut.
inline constexpr std::size_t kExcerptChars = 300;
std::string reply_excerpt(std::string_view utf8_text);

// The bounds of one request. The largest block packet the server sends at its default block
// size is under 5 MB (README, "The agents' client").
struct TransportLimits {
    long silence_ms = 60000;            // to connect, and then with no bytes moving
    long deadline_ms = 15 * 60 * 1000;  // the whole request
    long floor_bytes_per_s = 256;       // the speed below which...
    long floor_seconds = 60;            // ...for this long the request fails
    std::size_t max_reply_bytes = 32u << 20;
};

// How many times a request may reach the server. A request on a kept connection that the
// server closed before answering a byte is sent again on a new one: harmless for a read, not for
// an upload, which therefore goes on a connection of its own and is sent once at most.
enum class Delivery { MayRepeat, Once };

// The wire. One object serves one run; post() is called from one thread at a time.
class Transport {
  public:
    virtual ~Transport() = default;
    // POSTs the body bytes (application/json) to the URL; TransportError when no reply came.
    HttpReply post(const std::string& url, std::string_view body,
                   Delivery delivery = Delivery::MayRepeat) {
        return exchange(url, body, delivery);
    }

  protected:
    virtual HttpReply exchange(const std::string& url, std::string_view body,
                               Delivery delivery) = 0;
};

// libcurl: TLS peer and host verification on, the limits above, HTTP/1.1 with one connection
// kept across the requests of the run while the server keeps it, no proxy. A reply beyond the size
// limit, or in a charset the client does not read, is refused with a TransportError that names it;
// so is one cut before its headers end or short of its Content-Length.
class CurlTransport : public Transport {
  public:
    explicit CurlTransport(TransportLimits limits = {});
    explicit CurlTransport(long silence_ms);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

  protected:
    HttpReply exchange(const std::string& url, std::string_view body, Delivery delivery) override;

  private:
    struct Shared;
    std::unique_ptr<Shared> shared_;  // the kept connection
    TransportLimits limits_;
};

// {"_parameters":["a", "b"]}: each value with its CR LF pairs removed and every "%" replaced by
// "XXPORCENTAJEXX", written as a JSON string, as Windows-1252 bytes. Values without quotes,
// backslashes or control characters come out exactly as the plain concatenation.
std::string request_body(const std::vector<std::string>& params);

// The lines the download steps put before a failed request's message.
std::string network_failure_text(std::string_view message);

// Outcome of a request judged as the generic request does.
struct PostResult {
    bool ok = false;
    std::string error;  // why not; empty when the reply was empty or "0"
    std::string text;   // the reply as UTF-8, in its charset; cut (reply_excerpt) unless ok
    int status = 0;
};

// Status 200 and "0" or well-formed XML: ok. Status other than 200: "Error en respuesta post: "
// + status + " : " + url. Not XML: the parser's message (nothing for an empty reply).
PostResult judge_reply(const HttpReply& reply, std::string_view url);

// The five values of a RespuestaGenerica reply; ok when its Error is empty. A reply that does
// not read: error "Error en al leer XML de respuesta pos:" + the reader's message.
struct GenericReply {
    bool ok = false;
    std::string mensaje1, mensaje2, mensaje3, mensaje4, error;
};
GenericReply LeerRespuestaGenerica(std::string_view reply_text);

// The server as the client reaches it: base address read afresh from the settings file for
// every request, then "quorv/velmor/Metodo/" and the method name.
class ServerLink {
  public:
    ServerLink(Transport& transport, std::filesystem::path settings_file);

    // Key IPservidor of "Conexion.ini"; empty when the file or the key is missing.
    std::string LeerIPServidor() const;
    // The request; TransportError when no reply came ("Invalid url" for an empty address).
    // Uploads are sent Delivery::Once.
    HttpReply send(std::string_view method, const std::vector<std::string>& params,
                   Delivery delivery = Delivery::MayRepeat);
    // send, judged.
    PostResult EnviarPost(std::string_view method, const std::vector<std::string>& params);
    const std::string& last_url() const { return url_; }

  private:
    Transport& transport_;
    std::filesystem::path settings_file_;
    std::string url_;
};

// Base64 of the document text's Windows-1252 bytes, in one line.
std::string CodificarBase64(std::string_view utf8_text);

}  // namespace velmor::sync
