#include "client/sync/transport.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

#include "messages/documents/respuestas.h"
#include "platform/ini/ini.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"

namespace velmor::sync {
namespace {

// Removes every CR LF pair and replaces every "%".
std::string clean_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            ++i;
        } else if (value[i] == '%') {
            out += "XXPORCENTAJEXX";
        } else {
            out += value[i];
        }
    }
    return out;
}

std::size_t append_chunk(char* data, std::size_t size, std::size_t count, void* reply) {
    static_cast<std::string*>(reply)->append(data, size * count);
    return size * count;
}

// The time since bytes last moved either way.
struct Silence {
    std::chrono::milliseconds limit;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    curl_off_t moved = 0;
    bool expired = false;
};

int watch_silence(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* silence = static_cast<Silence*>(data);
    const auto now = std::chrono::steady_clock::now();
    if (received + sent != silence->moved) {
        silence->moved = received + sent;
        silence->since = now;
    } else if (now - silence->since > silence->limit) {
        silence->expired = true;
        return 1;
    }
    return 0;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The failure text: the words the download steps look for, then curl's own text.
std::string failure_text(CURLcode code, const std::string& url, const char* detail) {
    std::string kind;
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_COULDNT_RESOLVE_HOST:
            kind = "Invalid url";
            break;
        case CURLE_OPERATION_TIMEDOUT:
            kind = "Timeout";
            break;
        default:
            kind = "Service Unavailable";
            break;
    }
    std::string text = kind + ": " + url + " (" + curl_easy_strerror(code);
    if (detail != nullptr && *detail != '\0') {
        text += ": " + std::string(detail);
    }
    return text + ")";
}

}  // namespace

CurlTransport::CurlTransport(long timeout_ms) : timeout_ms_(timeout_ms) {
    global_init();
    handle_ = curl_easy_init();
    if (handle_ == nullptr) {
        throw TransportError("Service Unavailable: no se pudo iniciar el cliente HTTP");
    }
}

CurlTransport::~CurlTransport() {
    curl_easy_cleanup(static_cast<CURL*>(handle_));
}

HttpReply CurlTransport::post(const std::string& url, std::string_view body) {
    CURL* curl = static_cast<CURL*>(handle_);
    std::string received;
    char detail[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Accept: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    // A socket time-out, not a cap on the whole request: a long reply that keeps arriving is
    // read to its end; a connection that stays silent for the time-out fails.
    Silence silence{std::chrono::milliseconds(timeout_ms_)};
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms_);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &watch_silence);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &silence);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The server ends the connection after each HTTP/1.0 reply: a connection kept for the next
    // request may be dead, and libcurl gives up after a few such retries in the handle's life.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_chunk);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);
    if (code == CURLE_ABORTED_BY_CALLBACK && silence.expired) {
        throw TransportError(
            failure_text(CURLE_OPERATION_TIMEDOUT, url,
                         ("sin datos durante " + std::to_string(timeout_ms_) + " ms").c_str()));
    }
    if (code != CURLE_OK) {
        throw TransportError(failure_text(code, url, detail));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return {static_cast<int>(status), std::move(received)};
}

std::string json_string(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string request_body(const std::vector<std::string>& params) {
    std::string body = "{\"_parameters\":[";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) {
            body += ", ";
        }
        body += json_string(clean_value(params[i]));
    }
    body += "]}";
    return text::utf8_to_cp1252(body);
}

std::string network_failure_text(std::string_view message) {
    std::string text;
    if (message.find("Invalid url") != std::string_view::npos) {
        text += "La conexión de internet fallo. Intente nuevamente.\r";
    }
    if (message.find("Service Unavailable") != std::string_view::npos) {
        text += "La conexión con el servidor fallo. Intente nuevamente.\r";
    }
    if (message.find("Timeout") != std::string_view::npos) {
        text += "La conexión con el servidor fallo. Intente nuevamente.\r";
    }
    return text + std::string(message);
}

PostResult judge_reply(const HttpReply& reply, std::string_view url) {
    PostResult r;
    r.status = reply.status;
    if (reply.status != 200) {
        r.error =
            "Error en respuesta post: " + std::to_string(reply.status) + " : " + std::string(url);
        return r;
    }
    r.text = text::latin1_to_utf8(reply.body);
    if (reply.body == "0") {
        r.ok = true;
        return r;
    }
    if (reply.body.empty()) {
        return r;
    }
    try {
        documents::XmlDocument doc(r.text);
        r.ok = true;
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

GenericReply LeerRespuestaGenerica(std::string_view reply_text) {
    GenericReply g;
    try {
        documents::XmlDocument doc{std::string(reply_text)};
        const auto root = documents::GetRespuestaGenerica(doc);
        g.mensaje1 = root.Get_Mensaje1();
        g.mensaje2 = root.Get_Mensaje2();
        g.mensaje3 = root.Get_Mensaje3();
        g.mensaje4 = root.Get_Mensaje4();
        g.error = root.Get_Error();
        g.ok = g.error.empty();
    } catch (const std::exception& e) {
        g = GenericReply{};
        g.error = std::string("Error en al leer XML de respuesta pos:") + e.what();
    }
    return g;
}

ServerLink::ServerLink(Transport& transport, std::filesystem::path settings_file)
    : transport_(transport), settings_file_(std::move(settings_file)) {}

std::string ServerLink::LeerIPServidor() const {
    return ini::read_value(settings_file_, "CONEXION", "IPservidor");
}

HttpReply ServerLink::send(std::string_view method, const std::vector<std::string>& params) {
    const std::string base = LeerIPServidor();
    url_ = base + "quorv/velmor/Metodo/" + std::string(method);
    if (base.empty()) {
        throw TransportError("Invalid url: " + url_ + " (no hay dirección del servidor)");
    }
    return transport_.post(url_, request_body(params));
}

PostResult ServerLink::EnviarPost(std::string_view method, const std::vector<std::string>& params) {
    const HttpReply reply = send(method, params);
    return judge_reply(reply, url_);
}

std::string CodificarBase64(std::string_view utf8_text) {
    return text::base64_encode(text::utf8_to_cp1252(utf8_text));
}

}  // namespace velmor::sync
