#include "client/sync/uploads_common.h"

#include "client/sync/uploads.h"
#include "platform/text/numbers.h"

namespace velmor::sync {

namespace detail {

std::string date_of(const db::Statement& st, std::string_view alias) {
    const auto d = st.get_date(alias);
    return d ? text::format_ddmmyyyy(*d) : std::string();
}

std::int64_t reply_number(const HttpReply& reply) {
    if (reply.status != 200) {
        return 0;
    }
    return text::parse_int(reply.body).value_or(0);
}

std::string refusal_text(const PostResult& r) {
    if (r.status != 200 || r.text.empty() || r.text == "0") {
        return r.error;
    }
    return r.text;
}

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

PostedDocument post_document(
    UploadContext& cx, documents::XmlDocument& doc,
    const std::function<int(UploadContext&, documents::XmlDocument&)>& build,
    std::string_view method, std::string_view failure, std::string_view label,
    const std::function<bool(const HttpReply&, const PostResult&)>& taken) {
    db::Transaction& tr = cx.transaction;
    try {
        if (build(cx, doc) == 0) {
            return {};
        }
    } catch (const std::exception& e) {
        restart(tr);
        cx.prompt.message(std::string(failure) + e.what());
        return {Posted::Refused, {}};
    }

    // A failed connection here ends the documents action.
    const HttpReply reply = cx.link.send(method, {CodificarBase64(doc.GetXML()), cx.clave});
    PostResult posted = judge_reply(reply, cx.link.last_url());
    if (!taken(reply, posted)) {
        restart(tr);
        const std::string why = refusal_text(posted);
        cx.notes.push_back(std::string(label) + ": rechazados por el servidor. " + why);
        cx.prompt.message(std::string(failure) + why);
        return {Posted::Refused, std::move(posted)};
    }
    commit(tr);
    return {Posted::Taken, std::move(posted)};
}

std::optional<PostResult> verification_request(db::Transaction& tr, ServerLink& link,
                                               Prompt& prompt, std::string_view failure,
                                               std::string_view method,
                                               const std::vector<std::string>& params) {
    try {
        return link.EnviarPost(method, params);
    } catch (const TransportError& e) {
        commit(tr);
        prompt.message(std::string(failure) + e.what());
        return std::nullopt;
    }
}

}  // namespace detail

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
