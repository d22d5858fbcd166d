/*
 * Runs one remote method from its bound values to its reply. run_call builds a Call, connects it
 * unless the transaction form is None, runs the body, commits for the Commit form alone and turns
 * a std::exception into the method's own failure reply. The body reads and sets parameters by name
 * through the Call and may set a reply text; without one, the Var and Out values are answered as a
 * result object. Both the lookup by name and the result object need values_ to run parallel to the
 * method's parameters.
 */
#include "server/call.h"

#include <stdexcept>
#include <utility>

#include "server/request_body.h"

namespace velmor::server {

namespace {

db::TransactionOptions transaction_options(TransactionForm form, const CallLimits& limits) {
    db::TransactionOptions o;
    o.set_isolation(db::Isolation::ReadCommitted)
        .set_wait(true)
        .set_lock_timeout(limits.lock_timeout);
    if (form == TransactionForm::Implicit) {
        // An Implicit transaction never reaches the commit in run_call; it ends with the rollback
        // in the lease's destructor.
        o.set_read_only();
    }
    return o;
}

// The platform's result object: the Var and Out values in declared order.
std::string result_object(const MethodSpec& method, const std::vector<ParamValue>& values) {
    // In parameters are left out: an In, a Var text ok and an Out integer 3 give
    // {"result":["ok",3]}.
    std::string out = "{\"result\":[";
    bool first = true;
    for (std::size_t i = 0; i < method.params.size(); ++i) {
        if (method.params[i].direction == Direction::In) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        // The comma hangs on this flag and not on i, because skipped In parameters may come first.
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
    // Thrown inside a body, this reaches the catch in run_call and is answered as a failure of the
    // method.
    throw std::logic_error(method_.full_name() + " has no parameter " + std::string(name));
}

const ParamValue& Call::param(std::string_view name) const {
    return const_cast<Call*>(this)->param(name);
}

const std::string& Call::text(std::string_view name) const {
    return param(name).text;
}
std::string Call::take_text(std::string_view name) {
    ParamValue& value = param(name);
    // param returns an element of values_, so the distance from the start is the parameter's
    // index: the third element gives 2.
    const auto spec = &value - values_.data();
    // Var and Out texts are still needed by result_object, which would otherwise answer an empty
    // string.
    if (method_.params[static_cast<std::size_t>(spec)].direction != Direction::In) {
        throw std::logic_error(method_.full_name() + " answers its parameter " + std::string(name) +
                               ": it cannot be taken");
    }
    return std::exchange(value.text, {});
}
std::int32_t Call::integer(std::string_view name) const {
    // The accessors do not check the declared type: a Text parameter read as an integer gives the
    // default 0.
    return param(name).integer;
}
const text::Decimal& Call::number(std::string_view name) const {
    return param(name).number;
}
void Call::set_text(std::string_view name, std::string value) {
    // Seen in the result object only if the parameter is declared Text, since result_object picks
    // the field by type.
    param(name).text = std::move(value);
}
void Call::set_number(std::string_view name, text::Decimal value) {
    param(name).number = std::move(value);
}

void Call::reply(std::string body, ReplyKind kind) {
    reply_ = std::move(body);
    reply_kind_ = kind;
}

void Call::roll_back() {
    // The lease is empty when the method's transaction form is None.
    if (!lease_) {
        throw std::logic_error(method_.full_name() + " has no transaction");
    }
    lease_->transaction().rollback();
    // Set once the rollback has returned; run_call then skips the commit but still sends the
    // body's reply.
    rolled_back_ = true;
}

void Call::connect() {
    settings_ = read_connection_settings(context_.folder);
    // The lease starts the transaction together with the attachment, so a failure to start it also
    // counts as a connecting failure.
    lease_.emplace(context_.pool.acquire(*settings_,
                                         transaction_options(method_.transaction, context_.limits),
                                         context_.limits.connect_timeout));
}

namespace {

// The platform sends a reply text of one blank as an empty body.
CallResult text_reply(std::string text, ReplyKind kind) {
    if (text == " ") {
        text.clear();
    }
    return {200, std::move(text), kind};
}

// The reply of a failure in the method's failure form.
CallResult failure_reply(const FailureForm& form, std::string message, const StepTrail& trail,
                         bool connecting) {
    StepTrail steps = trail;
    if (connecting) {
        if (form.trail == FailureForm::Trail::BeforeMessage) {
            // Takes the message before the prefix is added: with the prefix "E: " and the message
            // "x" the final text is "x E: x".
            steps.step = message;
        }
        message = std::string(form.connect_prefix) + message;
    }
    // Escape is decided first and is the one form with status 500; the others answer 200 and carry
    // the failure in the text.
    if (form.kind == FailureForm::Kind::Escape) {
        return {500, error_object("error", message)};
    }
    if (form.reply != nullptr) {
        return text_reply(form.reply(message), ReplyKind::Xml);
    }
    std::string text;
    switch (form.trail) {
        case FailureForm::Trail::None:
            text = std::string(form.prefix) + message + std::string(form.suffix);
            break;
        case FailureForm::Trail::AfterMessage:
            // Both separators are written even when step and note are empty, so the message "x"
            // becomes "x\r\r".
            text = message + "\r" + steps.step + "\r" + steps.note;
            break;
        case FailureForm::Trail::BeforeMessage:
            text = steps.step + " " + message;
            break;
    }
    return text_reply(std::move(text), ReplyKind::Text);
}

}  // namespace

CallResult failed_call(const MethodSpec& method, std::string message) {
    // With no Call there is no trail, and the connect prefix is not added.
    return failure_reply(method.failure, std::move(message), StepTrail{}, false);
}

std::string deadline_message(const CallLimits& limits) {
    // Whole seconds, rounded down: 30000 ms reads as 30, 1500 ms as 1.
    return "La llamada no terminó en " + std::to_string(limits.deadline.count() / 1000) +
           " segundos: la base de datos no respondió a tiempo. Intente más tarde.";
}

CallResult run_call(ServerContext& context, const MethodSpec& method,
                    std::vector<ParamValue> values, const std::atomic<bool>* abandoned) {
    Call call(context, method, std::move(values));
    bool connecting = false;
    try {
        if (method.transaction != TransactionForm::None) {
            // True only while connect() runs, so the catch below can tell a connecting failure
            // from one of the body.
            connecting = true;
            call.connect();
            connecting = false;
        }
        method.body(call);
        if (method.transaction == TransactionForm::Commit && !call.rolled_back_) {
            // Checked after the body, just before the commit, so work finished too late is undone
            // by the catch below. A null flag means that nobody gives up on this call.
            if (abandoned != nullptr && *abandoned) {
                throw std::runtime_error(deadline_message(context.limits));
            }
            call.transaction().commit();
        }
    } catch (const std::exception& e) {
        // The lease rolls back what is still open; an attachment that cannot roll back is
        // not pooled again.
        call.lease_.reset();
        return failure_reply(method.failure, e.what(), call.trail_, connecting);
    }
    // Ends a transaction still open and hands the attachment back before the reply is built, which
    // needs only the Call's own members.
    call.lease_.reset();
    // An empty text set by the body still counts as a reply; only a body that set none gets the
    // result object.
    if (!call.reply_) {
        return {200, result_object(method, call.values_), ReplyKind::Text};
    }
    return text_reply(std::move(*call.reply_), call.reply_kind_);
}

}  // namespace velmor::server
