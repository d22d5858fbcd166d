/*
 * Sends local documents to the server one at a time and verifies what the server recorded.
 * post_and_verify reads the pending rows through the caller's step, posts each item through
 * send_document and passes the reply to the caller's check, which queries the server through a
 * Verifier. They share the UploadContext: its transaction is committed or rolled back around each
 * document, and its notes and shown messages build up over the run. A connection lost while
 * posting leaves as an exception, while one lost while verifying is reported and the document
 * stays for the next run.
 */
#include "client/sync/uploads_common.h"

#include <algorithm>

#include "client/sync/uploads.h"
#include "platform/text/numbers.h"

namespace velmor::sync {

namespace detail {

std::string date_of(const db::Statement& st, std::string_view alias) {
    const auto d = st.get_date(alias);
    return d ? text::format_ddmmyyyy(*d) : std::string();
}

// A failed request and a body that is not a number both give 0, so a caller cannot tell them from
// a real 0.
std::int64_t reply_number(const HttpReply& reply) {
    if (reply.status != 200) {
        return 0;
    }
    return text::parse_int(reply.body).value_or(0);
}

// Puts what lies between the first and the last '\r' ahead of the message: "E\rP1\rP2\r" becomes
// "P1\rP2\rDetalle: E". Text with fewer than two '\r' comes back as it is.
std::string steps_first(std::string_view text) {
    const std::size_t first = text.find('\r');
    const std::size_t last = text.rfind('\r');
    if (first == std::string_view::npos || first == last) {
        return std::string(text);
    }
    const std::string_view message = text.substr(0, first);
    std::string_view step = text.substr(first + 1, last - first - 1);
    while (!step.empty() && step.back() == '\r') {
        step.remove_suffix(1);
    }
    if (step.empty()) {
        return std::string(message);
    }
    return std::string(step) + (message.empty() ? "" : "\rDetalle: " + std::string(message));
}

// Falls back to r.error when the body says nothing by itself: a status other than 200, an empty
// body or "0". The result can be empty, and send_document then puts its own sentence in its place.
std::string refusal_text(const PostResult& r, ServerText form) {
    if (r.status != 200 || r.text.empty() || r.text == "0") {
        return r.error;
    }
    // A document where a number was due is cut as judge_reply cuts any other reply.
    const std::string text = r.ok ? reply_excerpt(r.text) : r.text;
    return form == ServerText::MessageThenSteps ? steps_first(text) : text;
}

// Turns a run of line breaks into one space and drops those at either end, so "a\r\nb\r" gives "a
// b" and a note stays on one line.
std::string one_line(std::string_view text) {
    std::string line;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

// The note is added on every call, the box appears once per distinct message: two documents
// refused with the same words leave two notes and one box.
void report(UploadContext& cx, std::string note, const std::string& message) {
    cx.notes.push_back(std::move(note));
    if (std::find(cx.shown.begin(), cx.shown.end(), message) == cx.shown.end()) {
        cx.shown.push_back(message);
        cx.prompt.message(message);
    }
}

// Drops whatever was not committed. Like commit() below, it leaves a started transaction behind,
// so the next statement can run at once.
void restart(db::Transaction& tr) {
    if (tr.is_active()) {
        tr.rollback();
    }
    tr.start();
}

void commit(db::Transaction& tr) {
    if (tr.is_active()) {
        tr.commit();
    }
    tr.start();
}

PostedDocument send_document(UploadContext& cx, const documents::XmlDocument& doc, int count,
                             std::string_view method, std::string_view failure,
                             const std::string& label,
                             const std::function<bool(const HttpReply&, const PostResult&)>& taken,
                             ServerText form) {
    db::Transaction& tr = cx.transaction;
    // A failed connection here ends the documents action.
    const HttpReply reply =
        cx.link.send(method, {CodificarBase64(doc.GetXML()), cx.clave}, Delivery::Once);
    // The address is that of the request just made, so it is read before the link sends anything
    // else.
    PostResult posted = judge_reply(reply, cx.link.last_url());
    if (!taken(reply, posted)) {
        // Undoes what before_post wrote for this document, and does so before the message box can
        // hold up the run.
        restart(tr);
        std::string why = refusal_text(posted, form);
        if (why.empty()) {
            why = "El servidor no lo aceptó, sin decir por qué.";  // a reply "0"
        }
        report(cx,
               label + (count == 1 ? ": rechazado" : ": rechazados") + " por el servidor. " +
                   one_line(why),
               std::string(failure) + why);
        return {Posted::Refused, std::move(posted)};
    }
    // Makes the writes of before_post permanent now that the server has the document, so that a
    // failure in the verification cannot take them back.
    commit(tr);
    return {Posted::Taken, std::move(posted)};
}

std::optional<PostResult> verification_request(UploadContext& cx, std::string_view failure,
                                               std::string_view label, std::string_view method,
                                               const std::vector<std::string>& params) {
    try {
        return cx.link.EnviarPost(method, params);
    } catch (const TransportError& e) {
        // Keeps the statuses already written for documents verified before the connection was
        // lost.
        commit(cx.transaction);
        report(cx,
               std::string(label) +
                   ": sin verificar, se perdió la conexión con el servidor; queda para la "
                   "siguiente sincronización.",
               std::string(failure) + "Se perdió la conexión con el servidor al verificar.\r" +
                   "Detalle: " + e.what());
        return std::nullopt;
    }
}

void report_unread(UploadContext& cx, std::string_view many, std::string_view failure,
                   const std::exception& e) {
    report(cx, std::string(many) + ": no se enviaron, no se pudieron leer. " + one_line(e.what()),
           std::string(failure) +
               "No se pudieron leer de la base de datos local.\rDetalle: " + e.what());
}

// An empty result means that the reason is already noted and the caller should go on to the next
// one. A lost connection also sets link_failed_, which makes post_and_verify return false; a reply
// that is not ok leaves just a note.
std::optional<GenericReply> Verifier::ask(const std::vector<std::string>& params) {
    const std::string label = std::string(kind_.one) + " " + current;
    const auto reply = verification_request(cx_, kind_.failure, label, kind_.verify, params);
    if (!reply) {
        link_failed_ = true;
        return std::nullopt;
    }
    if (!reply->ok) {
        cx_.notes.push_back(label +
                            ": no se pudo verificar; se verificará en la siguiente "
                            "sincronización. " +
                            one_line(reply->error));
        return std::nullopt;
    }
    return LeerRespuestaGenerica(reply->text);
}

// Returns true when there was nothing to send, and false after a read failure, a refusal, a failed
// check or a connection lost while verifying. A TransportError from the posting is not caught
// here, so it ends the loop; documents handled before it stay committed.
bool post_and_verify(UploadContext& cx, const VerifiedKind& kind, const VerifiedSteps& steps) {
    db::Transaction& tr = cx.transaction;
    restart(tr);
    documents::XmlDocument doc = documents::XmlDocument::with_root(kind.root);
    std::vector<std::string> names;
    try {
        if (steps.read(doc, names) == 0) {
            return true;
        }
    } catch (const std::exception& e) {
        restart(tr);
        report_unread(cx, kind.many, kind.failure, e);
        return false;
    }

    std::function<bool(const HttpReply&, const PostResult&)> taken = kind.taken;
    if (!taken) {
        taken = [](const HttpReply&, const PostResult& p) { return p.ok; };
    }
    bool all = true;
    std::size_t index = 0;
    for (pugi::xml_node item = doc.document_element().first_child(); item;
         item = item.next_sibling()) {
        // The index moves on for refused documents too, keeping names and items in step. at()
        // throws if the read step gave fewer names than items.
        const std::string& name = names.at(index++);
        documents::XmlDocument one = documents::XmlDocument::with_root(kind.root);
        // Copied, not moved: item must stay in doc for next_sibling() to find the next one.
        one.document_element().append_copy(item);
        restart(tr);
        if (steps.before_post) {
            steps.before_post(item);
        }
        const std::string label = std::string(kind.one) + " " + name;
        const PostedDocument sent =
            send_document(cx, one, 1, kind.post, kind.failure, label, taken, kind.form);
        if (sent.state != Posted::Taken) {
            all = false;
            continue;
        }
        // A new one per document, so that current is empty until the check sets it; the message
        // below relies on that to tell a bad reply from a failed verification.
        Verifier verifier(cx, kind);
        try {
            steps.check(item, sent.reply, verifier);
            commit(tr);
        } catch (const std::exception& e) {
            // Discards the statuses of a check that broke off halfway. The server already has the
            // document, so the message speaks of verifying it later, not of sending it again.
            restart(tr);
            all = false;
            const std::string where =
                verifier.current.empty()
                    ? std::string("Al leer la respuesta del servidor.")
                    : "Al verificar " + std::string(kind.the_one) + " " + verifier.current + ".";
            report(cx,
                   label +
                       ": enviado, sin verificar; se verificará en la siguiente "
                       "sincronización. " +
                       one_line(e.what()),
                   std::string(kind.failure) + where + "\rDetalle: " + e.what());
        }
        // The check can end normally after a lost connection, because ask() returns empty instead
        // of throwing; this flag is what carries the failure out.
        if (verifier.link_failed()) {
            all = false;
        }
    }
    return all;
}

}  // namespace detail

// Gives 'N' unless mensaje2 is "S" and mensaje1 is a readable amount, and then compares the
// amounts: "116.00" against a local 116 is 'C', "115.99" is 'D'. Decimal arithmetic keeps binary
// rounding out of the comparison.
char verified_status(const std::string& mensaje1, const std::string& mensaje2,
                     const text::Decimal& local) {
    if (mensaje2 != "S") {
        return 'N';
    }
    const auto remote = text::Decimal::parse(mensaje1);
    if (!remote) {
        return 'N';  // an empty or unreadable amount is not a match
    }
    const text::Decimal diff = *remote - local;
    const text::Decimal limit = text::Decimal::from_units(1, 6);
    return (diff >= -limit && diff < limit) ? 'C' : 'D';
}

std::string shortest_text(const text::Decimal& value) {
    std::string t = value.to_string();
    // Zeros are stripped only after a decimal point, otherwise "100" would become "1". "25.00"
    // loses its zeros and then the point, and "-0.00" ends as "-0", which is returned as "0".
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0') {
            t.pop_back();
        }
        if (t.back() == '.') {
            t.pop_back();
        }
    }
    return t == "-0" ? "0" : t;
}

}  // namespace velmor::sync
