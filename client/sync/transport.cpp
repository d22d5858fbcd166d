/*
 * Builds a request's body and address, sends it through libcurl and turns the answer into a judged
 * result. ServerLink::send reads the base address, composes the URL and passes the body to
 * Transport::post, which reaches CurlTransport::exchange; EnviarPost then hands the reply to
 * judge_reply. Failures on the wire travel as TransportError, and the words that failure_text puts
 * in front are the ones network_failure_text searches for, so both must change together. Text is
 * UTF-8 inside the program and Windows-1252 in the request body, while a reply is converted from
 * its declared charset.
 */
#include "client/sync/transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "messages/documents/respuestas.h"
#include "messages/documents/text_forms.h"
#include "platform/ini/ini.h"
#include "platform/text/ascii.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"

namespace velmor::sync {
namespace {

// Removes every CR LF pair and replaces every "%".
std::string clean_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Only a complete CR LF pair is dropped; a lone CR or LF is copied. With "a\r\r\nb" the first
    // CR is followed by another CR and stays, then the pair goes, which gives "a\rb".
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

// The reply as it arrives, up to its limit.
struct Sink {
    // body never grows past limit: append_chunk refuses a chunk whole instead of cutting it. That
    // also keeps its subtraction limit - body.size() from wrapping below zero.
    std::string body;
    std::size_t limit;
    bool over = false;
};

std::size_t append_chunk(char* data, std::size_t size, std::size_t count, void* sink_data) {
    auto* sink = static_cast<Sink*>(sink_data);
    const std::size_t n = size * count;
    if (n > sink->limit - sink->body.size()) {
        // Returning fewer bytes than were offered makes libcurl fail with a write error. The flag
        // lets exchange tell this refusal from other failures and report the size limit instead.
        sink->over = true;
        return 0;  // stops the transfer
    }
    sink->body.append(data, n);
    return n;
}

// Whether the final response's headers came to their end: libcurl takes a connection closed
// inside the headers for a complete reply with no body.
struct HeaderEnd {
    bool interim = false;  // the current response is a 1xx one
    bool ended = false;
};

std::size_t watch_headers(char* data, std::size_t size, std::size_t count, void* end_data) {
    auto* end = static_cast<HeaderEnd*>(end_data);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    // libcurl calls this once per header line, the status line and the closing blank line
    // included. For "HTTP/1.1 100 Continue" the digit after the space is 1, so its blank line
    // leaves ended false; a following "HTTP/1.1 200 OK" clears interim, and its blank line sets
    // ended.
    if (line.starts_with("HTTP/")) {
        const std::size_t space = line.find(' ');
        end->interim = space != std::string_view::npos && space + 1 < n && line[space + 1] == '1';
        end->ended = false;
    } else if (line == "\r\n" || line == "\n") {
        end->ended = !end->interim;
    }
    return n;
}

std::string size_text(std::size_t bytes) {
    // Whole mebibytes are shown as MB, anything else in bytes: 33554432 gives "32 MB", 1000 gives
    // "1000 bytes".
    if (bytes % (1u << 20) == 0) {
        return std::to_string(bytes >> 20) + " MB";
    }
    return std::to_string(bytes) + " bytes";
}

// The time since bytes last moved either way.
struct Silence {
    std::chrono::milliseconds limit;
    // The clock starts when the object is built, so time spent resolving and connecting counts as
    // silence too.
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    curl_off_t moved = 0;
    bool expired = false;
};

int watch_silence(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* silence = static_cast<Silence*>(data);
    const auto now = std::chrono::steady_clock::now();
    // Both directions are added, so a long upload counts as activity just as a download does.
    // libcurl keeps calling this while nothing moves, which is what lets the limit expire on a
    // dead connection. A non-zero return aborts the transfer, and expired tells exchange that
    // silence was the cause.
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
    // curl_global_init must run before other libcurl use and is shared by the whole process, so
    // the once_flag makes later transports, on whatever thread, skip it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The failure text: the words the download steps look for, then curl's own text.
std::string failure_text(CURLcode code, const std::string& url, const char* detail) {
    std::string kind;
    // Three kinds exist because network_failure_text knows three. A refused connection, a TLS
    // failure or a body cut short has no case of its own and becomes "Service Unavailable". A
    // silent connection gives "Timeout: <url> (Timeout was reached: sin datos durante 60000 ms)".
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

// The connections and names of the run live in a share; each request has an easy handle of its
// own, because libcurl counts the requests it sends again in the life of a handle and after five
// refuses to send any more.
struct CurlTransport::Shared {
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data, indexed by the curl_lock_data value that libcurl
    // passes to lock and unlock.
    std::mutex locks[CURL_LOCK_DATA_LAST];

    Shared() {
        share = curl_share_init();
        if (share == nullptr) {
            throw TransportError("Service Unavailable: no se pudo iniciar el cliente HTTP");
        }
        // libcurl keeps this raw pointer for its lock callbacks, so the object must not move;
        // hence the deleted copies and the unique_ptr that holds it.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &unlock);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // A share can be released only when no easy handle uses it. exchange destroys its handle
    // before it returns, so none is left here, and the mutexes are still alive while the cleanup
    // runs because members go after the destructor body.
    ~Shared() { curl_share_cleanup(share); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Shared*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Shared*>(self)->locks[data].unlock();
    }
};

namespace {

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

}  // namespace

CurlTransport::CurlTransport(TransportLimits limits) : limits_(limits) {
    // The global initialisation comes before the share is created, because curl_share_init is
    // already a libcurl call.
    global_init();
    shared_ = std::make_unique<Shared>();
}

// Changes the silence limit alone; the deadline, speed floor and reply size keep the defaults of
// TransportLimits.
CurlTransport::CurlTransport(long silence_ms)
    : CurlTransport(TransportLimits{.silence_ms = silence_ms}) {}

// Defined here because Shared is an incomplete type in the header and unique_ptr needs the full
// type to delete it.
CurlTransport::~CurlTransport() = default;

HttpReply CurlTransport::exchange(const std::string& url, std::string_view body,
                                  Delivery delivery) {
    // What the handle writes into outlives it.
    Sink sink{{}, limits_.max_reply_bytes};
    char detail[CURL_ERROR_SIZE] = {};
    Silence silence{std::chrono::milliseconds(limits_.silence_ms)};
    HeaderEnd header_end;
    const std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    if (!handle) {
        throw TransportError("Service Unavailable: no se pudo iniciar el cliente HTTP");
    }
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_SHARE, shared_->share);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Accept: application/json");
    // The body goes at once, without waiting for an interim answer.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl doesn't copy the body: it must stay alive until curl_easy_perform returns. The
    // explicit size on the next line matters because a string_view need not end in a null byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // The silence watch is reset by every byte; the deadline and the speed floor bound a reply
    // that trickles.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits_.silence_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits_.deadline_ms);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.floor_bytes_per_s);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits_.floor_seconds);
    // This stops a reply whose declared length is too large before its body is read. A reply that
    // declares no length is held to the same limit by append_chunk as it arrives.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(limits_.max_reply_bytes));
    // libcurl leaves the progress callback uncalled unless this is 0, and the silence watch would
    // then never fire.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &watch_silence);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &silence);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The asterisk matches every host, so proxies set in the environment are ignored as well.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Keeps libcurl from using signals for its time-outs, which matters because the
    // synchronisation window runs requests on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // One connection is kept for the next request. libcurl sends a request again on a new
    // connection when a kept one dies before the first byte of the reply: a request that must
    // not repeat takes a new connection, on which it is never sent again.
    curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, delivery == Delivery::Once ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_chunk);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &watch_headers);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header_end);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    const auto started = std::chrono::steady_clock::now();
    const CURLcode code = curl_easy_perform(curl);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // The handle is detached from the list before the list is freed, so it never holds a dangling
    // pointer. Both happen before the first throw that follows, so the failure paths don't leak
    // the list.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    // libcurl reports only that a callback aborted. Passing the time-out code instead gives the
    // text its "Timeout" word, and the detail names the silence limit.
    if (code == CURLE_ABORTED_BY_CALLBACK && silence.expired) {
        throw TransportError(failure_text(
            CURLE_OPERATION_TIMEDOUT, url,
            ("sin datos durante " + std::to_string(limits_.silence_ms) + " ms").c_str()));
    }
    // This comes before the general failure check: a chunk refused by append_chunk surfaces as a
    // write error, which would otherwise read as "Service Unavailable".
    if (sink.over || code == CURLE_FILESIZE_EXCEEDED) {
        throw TransportError("La respuesta del servidor excede el límite de " +
                             size_text(limits_.max_reply_bytes) + " y se rechazó: " + url);
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connected_us = 0;  // 0 while not connected
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected_us);
        // A kept connection was not connected by this request: it reached the request itself.
        curl_off_t requested_us = 0;
        curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &requested_us);
        connected_us = std::max(connected_us, requested_us);
        // Which bound ended it: connected, the speed floor can fire only once its seconds have
        // passed, and before the deadline; curl's clock may end either a moment before ours
        // reaches it.
        const auto slack = std::chrono::milliseconds(250);
        // With the defaults, a time-out at 59.9 s counts as the speed floor (60.15 is at least 60
        // and below 900), while one at 899.9 s gives 900.15 and goes to the deadline message. A
        // request that had not connected and is still short of the deadline matches neither and
        // falls through to curl's own detail.
        const bool floor_fired = connected_us > 0 &&
                                 elapsed + slack >= std::chrono::seconds(limits_.floor_seconds) &&
                                 elapsed + slack < std::chrono::milliseconds(limits_.deadline_ms);
        if (floor_fired) {
            throw TransportError(failure_text(
                code, url,
                ("menos de " + std::to_string(limits_.floor_bytes_per_s) +
                 " bytes por segundo durante " + std::to_string(limits_.floor_seconds) + " s")
                    .c_str()));
        }
        if (connected_us > 0 || elapsed + slack >= std::chrono::milliseconds(limits_.deadline_ms)) {
            throw TransportError(failure_text(
                code, url,
                ("la solicitud no terminó en " + std::to_string(limits_.deadline_ms / 1000) + " s")
                    .c_str()));
        }
    }
    if (code != CURLE_OK) {
        throw TransportError(failure_text(code, url, detail));
    }
    // Reached only when curl saw no error, so this catches the connection that closed inside the
    // headers.
    if (!header_end.ended) {
        throw TransportError("La respuesta del servidor llegó incompleta: " + url);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    const char* content_type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
    const std::string_view declared = content_type != nullptr ? content_type : "";
    const std::optional<Charset> charset = charset_of(declared);
    // The Latin1 fallback only fills the field when the charset isn't readable; with status 200
    // such a reply is refused just below, and with another status the body isn't decoded by
    // judge_reply.
    HttpReply reply{static_cast<int>(status), std::move(sink.body),
                    charset.value_or(Charset::Latin1)};
    // Only a reply of status 200 is read; another's body is never looked at.
    if (reply.status == 200 && !charset) {
        throw TransportError(
            "La respuesta del servidor está en un juego de caracteres que el cliente no lee (" +
            std::string(declared) + ") y se rechazó: " + url);
    }
    // Checked here so that reply_text can return a UTF-8 body unchanged. The check covers status
    // 200 only.
    if (reply.status == 200 && reply.charset == Charset::Utf8 && !text::is_valid_utf8(reply.body)) {
        throw TransportError(
            "La respuesta del servidor se declara UTF-8 pero no lo es y se rechazó: " + url);
    }
    return reply;
}

std::optional<Charset> charset_of(std::string_view content_type) {
    std::string_view rest = content_type;
    // Walks the parts between semicolons, and the first charset parameter decides. For
    // application/json; charset="UTF-8" the first part has no equals sign and is skipped; the
    // second is trimmed and unquoted and gives Utf8. An unlisted name such as utf-16 gives
    // nullopt, whereas a value with no charset parameter, or an empty one, ends at Latin1.
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        std::string_view part = rest.substr(0, semicolon);
        rest =
            semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        auto trim = [](std::string_view t) {
            while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) {
                t.remove_prefix(1);
            }
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) {
                t.remove_suffix(1);
            }
            return t;
        };
        if (!text::ascii_iequal(trim(part.substr(0, equals)), "charset")) {
            continue;
        }
        std::string_view name = trim(part.substr(equals + 1));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            name = name.substr(1, name.size() - 2);
        }
        for (const char* latin1 :
             {"iso-8859-1", "iso8859-1", "latin1", "iso_8859-1", "l1", "us-ascii", "ascii"}) {
            if (text::ascii_iequal(name, latin1)) {
                return Charset::Latin1;
            }
        }
        for (const char* windows : {"windows-1252", "cp1252", "x-cp1252"}) {
            if (text::ascii_iequal(name, windows)) {
                return Charset::Windows1252;
            }
        }
        if (text::ascii_iequal(name, "utf-8") || text::ascii_iequal(name, "utf8")) {
            return Charset::Utf8;
        }
        return std::nullopt;
    }
    return Charset::Latin1;
}

std::string reply_text(const HttpReply& reply) {
    switch (reply.charset) {
        case Charset::Utf8:
            return reply.body;
        case Charset::Windows1252:
            return text::cp1252_to_utf8(reply.body);
        case Charset::Latin1:
            break;
    }
    return text::latin1_to_utf8(reply.body);
}

std::string reply_excerpt(std::string_view utf8_text) {
    std::string cut = text::utf8_prefix(utf8_text, kExcerptChars);
    // Equal byte sizes mean that nothing was cut. The limit counts characters but the note counts
    // bytes: 300 two-byte letters are 600 bytes and still come back whole.
    if (cut.size() == utf8_text.size()) {
        return cut;
    }
    return cut + "… (respuesta recortada; tiene " + std::to_string(utf8_text.size()) + " bytes)";
}

std::string request_body(const std::vector<std::string>& params) {
    std::string body = "{\"_parameters\":[";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) {
            body += ", ";
        }
        // Cleaning comes before quoting, since a JSON string must escape control characters and
        // the CR LF pairs would no longer be found afterwards. The values "a%" and "b\r\nc" give
        // {"_parameters":["aXXPORCENTAJEXX", "bc"]}; no values give an empty array.
        body += documents::json_quote(clean_value(params[i]));
    }
    body += "]}";
    return text::utf8_to_cp1252(body);
}

std::string network_failure_text(std::string_view message) {
    // The three searches are independent, so a message holding two of the words gets two lines.
    // One holding none, such as the refusal of an oversized reply, comes back unchanged.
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
    r.text = reply_text(reply);
    // "0" and the empty reply are settled before the parser sees them, as neither is an XML
    // document. "0" succeeds with its text kept; an empty reply leaves ok false and error empty,
    // so a caller must test ok and not just error.
    if (reply.body == "0") {
        r.ok = true;
        return r;
    }
    if (reply.body.empty()) {
        return r;
    }
    try {
        // The document is built only to learn whether the text parses, and is then discarded; a
        // caller that needs its values parses r.text again.
        documents::XmlDocument doc(r.text);
        r.ok = true;
    } catch (const std::exception& e) {
        r.error = e.what();
        // Only messages read a reply that is not a document.
        r.text = reply_excerpt(r.text);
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
        // Values read before the exception are thrown away, so a failed read never returns a
        // half-filled reply. ok goes back to false with them.
        g = GenericReply{};
        g.error = std::string("Error en al leer XML de respuesta pos:") + e.what();
    }
    return g;
}

// The transport is held by reference and must outlive this object.
ServerLink::ServerLink(Transport& transport, std::filesystem::path settings_file)
    : transport_(transport), settings_file_(std::move(settings_file)) {}

std::string ServerLink::LeerIPServidor() const {
    return ini::read_value(settings_file_, "CONEXION", "IPservidor");
}

HttpReply ServerLink::send(std::string_view method, const std::vector<std::string>& params,
                           Delivery delivery) {
    const std::string base = LeerIPServidor();
    // No separator is added, so the configured base has to end in its own slash. url_ is stored
    // before the address check, so last_url() also names a request that failed.
    url_ = base + "quorv/velmor/Metodo/" + std::string(method);
    if (base.empty()) {
        throw TransportError("Invalid url: " + url_ + " (no hay dirección del servidor)");
    }
    return transport_.post(url_, request_body(params), delivery);
}

PostResult ServerLink::EnviarPost(std::string_view method, const std::vector<std::string>& params) {
    // Goes out with the default Delivery::MayRepeat, so it suits requests that may reach the
    // server twice. TransportError passes through to the caller; only a reply that arrived is
    // judged.
    const HttpReply reply = send(method, params);
    return judge_reply(reply, url_);
}

std::string CodificarBase64(std::string_view utf8_text) {
    // The conversion has to come before the encoding, as it decides the bytes: "ñ" is one byte in
    // Windows-1252 and gives "8Q==", while its two UTF-8 bytes would give "w7E=".
    return text::base64_encode(text::utf8_to_cp1252(utf8_text));
}

}  // namespace velmor::sync
