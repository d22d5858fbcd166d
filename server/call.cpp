#include "server/call.h"

#include <stdexcept>

#include "server/request_body.h"

namespace velmor::server {

namespace {

db::TransactionOptions transaction_options(TransactionForm form) {
    db::TransactionOptions o;
    o.set_isolation(db::Isolation::ReadCommitted).set_wait(true);
    if (form == TransactionForm::Implicit) {
        o.set_read_only();
    }
    return o;
}

// The platform's result object: the Var and Out values in declared order.
std::string result_object(const MethodSpec& method, const std::vector<ParamValue>& values) {
    std::string out = "{\"result\":[";
    bool first = true;
    for (std::size_t i = 0; i < method.params.size(); ++i) {
        if (method.params[i].direction == Direction::In) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        first = false;
        const ParamValue& v = values[i];
        switch (v.type) {
            case ParamType::Text:
                out += json_quote(v.text);
                break;
            case ParamType::Integer:
                out += std::to_string(v.integer);
                break;
            case ParamType::Number:
                out += v.number.to_string();
                break;
        }
    }
    out += "]}";
    return out;
}

}  // namespace

std::string error_object(std::string_view key, std::string_view message) {
    return "{" + json_quote(key) + ":" + json_quote(message) + "}";
}

Call::Call(ServerContext& context, const MethodSpec& method, std::vector<ParamValue> values)
    : context_(context), method_(method), values_(std::move(values)) {}

ParamValue& Call::param(std::string_view name) {
    for (std::size_t i = 0; i < method_.params.size(); ++i) {
        if (method_.params[i].name == name) {
            return values_[i];
        }
    }
    throw std::logic_error(method_.full_name() + " has no parameter " + std::string(name));
}

const ParamValue& Call::param(std::string_view name) const {
    return const_cast<Call*>(this)->param(name);
}

const std::string& Call::text(std::string_view name) const {
    return param(name).text;
}
std::int32_t Call::integer(std::string_view name) const {
    return param(name).integer;
}
const text::Decimal& Call::number(std::string_view name) const {
    return param(name).number;
}
void Call::set_text(std::string_view name, std::string value) {
    param(name).text = std::move(value);
}
void Call::set_number(std::string_view name, text::Decimal value) {
    param(name).number = std::move(value);
}

void Call::reply(std::string body, ReplyKind kind) {
    reply_ = std::move(body);
    reply_kind_ = kind;
}

void Call::connect() {
    settings_ = read_connection_settings(context_.folder);
    lease_.emplace(context_.pool.acquire(*settings_, transaction_options(method_.transaction)));
}

CallResult run_call(ServerContext& context, const MethodSpec& method,
                    std::vector<ParamValue> values) {
    Call call(context, method, std::move(values));
    bool connecting = false;
    try {
        if (method.transaction != TransactionForm::None) {
            connecting = true;
            call.connect();
            connecting = false;
        }
        method.body(call);
        if (call.lease_ && method.transaction == TransactionForm::Commit &&
            call.transaction().is_active()) {
            call.transaction().commit();
        }
    } catch (const std::exception& e) {
        if (call.lease_) {
            call.lease_->discard();
        }
        call.lease_.reset();
        std::string message = e.what();
        if (connecting) {
            if (method.failure.repeat_connect_message) {
                message += " " + message;
            }
            message = std::string(method.failure.connect_prefix) + message;
        }
        if (method.failure.kind == FailureForm::Kind::Escape) {
            return {500, error_object("error", message)};
        }
        if (method.failure.hide_message) {
            message.clear();
        }
        if (method.failure.reply != nullptr) {
            return {200, method.failure.reply(message), ReplyKind::Xml};
        }
        return {200,
                std::string(method.failure.prefix) + message + std::string(method.failure.suffix),
                ReplyKind::Text};
    }
    call.lease_.reset();
    if (!call.reply_) {
        return {200, result_object(method, call.values_), ReplyKind::Text};
    }
    if (*call.reply_ == " ") {
        return {200, std::string(), call.reply_kind_};
    }
    return {200, std::move(*call.reply_), call.reply_kind_};
}

}  // namespace velmor::server
