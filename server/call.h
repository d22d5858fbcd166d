#pragma once
// One remote call: its bound parameters, its ERP connection and transaction, its reply.
// run_call is the frame every method follows, so a method body is only its work.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"
#include "platform/text/decimal.h"
#include "server/binding.h"
#include "server/connection.h"
#include "server/method_table.h"
#include "server/uploads_agent_waits.h"

namespace velmor::server {

// How long a call may wait on the database and in all, and how many run at once.
// The database engine serves fewer calls per second, not more, once more than about eight run
// inside it at once (its own locks): calls beyond the workers wait in the queue instead.
struct CallLimits {
    int lock_timeout = 10;                      // seconds a transaction waits for a locked row
    int connect_timeout = 10;                   // seconds to reach the database server
    std::chrono::milliseconds deadline{30000};  // a call's whole time, its wait for a worker too
    std::size_t workers = 8;                    // calls run at once
    std::size_t queue = 256;                    // calls waiting for a worker
};

// What the listener needs of the process: the program folder, the limits, the attachments and
// the agents whose uploads wait on their row.
struct ServerContext {
    explicit ServerContext(std::filesystem::path program_folder)
        : folder(std::move(program_folder)) {}
    std::filesystem::path folder;
    CallLimits limits;
    AttachmentPool pool;
    uploads::AgentWaits agent_waits;
};

enum class ReplyKind { Text, Xml };

// What an upload is doing, for its failure text (the method's failure form places it). Each
// text set replaces the one before; both start empty.
struct StepTrail {
    std::string step;  // the upload's own step
    std::string note;  // the order header insert's note on the value it binds
};

struct CallResult {
    int status = 200;
    std::string body;  // UTF-8; the HTTP front writes it as ISO-8859-1
    ReplyKind kind = ReplyKind::Text;
};

class Call {
  public:
    Call(ServerContext& context, const MethodSpec& method, std::vector<ParamValue> values);

    const MethodSpec& method() const { return method_; }
    const std::filesystem::path& folder() const { return context_.folder; }
    const CallLimits& limits() const { return context_.limits; }
    uploads::AgentWaits& agent_waits() { return context_.agent_waits; }

    // Parameters by name (a name not in the method is a programming error: std::logic_error).
    const std::string& text(std::string_view name) const;
    // The text of an In parameter taken out of the call (it reads empty afterwards), so a
    // document moves on without a copy.
    std::string take_text(std::string_view name);
    std::int32_t integer(std::string_view name) const;
    const text::Decimal& number(std::string_view name) const;
    void set_text(std::string_view name, std::string value);
    void set_number(std::string_view name, text::Decimal value);

    // The connection of the call (after the frame connected).
    const ConnectionSettings& settings() const { return *settings_; }
    db::Attachment& attachment() { return lease_->attachment(); }
    db::Transaction& transaction() { return lease_->transaction(); }
    // A statement of the attachment's kept ones, in the call's transaction: prepared on the
    // attachment's first call that asks for the text, reused by its later calls.
    db::Statement statement(std::string_view sql) { return lease_->statement(sql); }
    // Ends the call's transaction without keeping its work; the frame then commits nothing.
    // The frame alone commits: a body never commits or rolls back the transaction itself.
    void roll_back();

    // The step texts of a failure; the method's failure form decides whether they are sent.
    StepTrail& trail() { return trail_; }

    // The reply text; the last one set wins. Xml writes characters outside Latin-1 as
    // character references.
    void reply(std::string body, ReplyKind kind = ReplyKind::Text);
    const std::optional<std::string>& reply_text() const { return reply_; }

  private:
    friend CallResult run_call(ServerContext&, const MethodSpec&, std::vector<ParamValue>,
                               const std::atomic<bool>*);
    ParamValue& param(std::string_view name);
    const ParamValue& param(std::string_view name) const;
    void connect();

    ServerContext& context_;
    const MethodSpec& method_;
    std::vector<ParamValue> values_;
    std::optional<ConnectionSettings> settings_;
    std::optional<AttachmentPool::Lease> lease_;
    std::optional<std::string> reply_;
    ReplyKind reply_kind_ = ReplyKind::Text;
    StepTrail trail_;
    bool rolled_back_ = false;
};

// Runs the method in its frame: connect, transaction, body, then the end its transaction form
// gives (a failure rolls back and answers in the method's failure form). Never throws. A call
// whose abandoned flag is set by the time it would commit rolls back instead.
CallResult run_call(ServerContext& context, const MethodSpec& method,
                    std::vector<ParamValue> values, const std::atomic<bool>* abandoned = nullptr);

// The reply of a call that failed with this message, in the method's failure form.
CallResult failed_call(const MethodSpec& method, std::string message);

// The message of a call that ran past its deadline.
std::string deadline_message(const CallLimits& limits);

// {"error": message}
std::string error_object(std::string_view key, std::string_view message);

}  // namespace velmor::server
