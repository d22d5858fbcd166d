#pragma once
// One remote call: its bound parameters, its ERP connection and transaction, its reply.
// run_call is the frame every method follows, so a method body is only its work.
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

namespace velmor::server {

// What the listener needs of the process: the program folder and the attachments.
struct ServerContext {
    explicit ServerContext(std::filesystem::path program_folder)
        : folder(std::move(program_folder)) {}
    std::filesystem::path folder;
    AttachmentPool pool;
};

enum class ReplyKind { Text, Xml };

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

    // Parameters by name (a name not in the method is a programming error: std::logic_error).
    const std::string& text(std::string_view name) const;
    std::int32_t integer(std::string_view name) const;
    const text::Decimal& number(std::string_view name) const;
    void set_text(std::string_view name, std::string value);
    void set_number(std::string_view name, text::Decimal value);

    // The connection of the call (after the frame connected).
    const ConnectionSettings& settings() const { return *settings_; }
    db::Attachment& attachment() { return lease_->attachment(); }
    db::Transaction& transaction() { return lease_->transaction(); }

    // The reply text; the last one set wins. Xml writes characters outside Latin-1 as
    // character references.
    void reply(std::string body, ReplyKind kind = ReplyKind::Text);
    const std::optional<std::string>& reply_text() const { return reply_; }

  private:
    friend CallResult run_call(ServerContext&, const MethodSpec&, std::vector<ParamValue>);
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
};

// Runs the method in its frame: connect, transaction, body, commit or roll back, reply or
// error form. Never throws.
CallResult run_call(ServerContext& context, const MethodSpec& method,
                    std::vector<ParamValue> values);

// {"error": message}
std::string error_object(std::string_view key, std::string_view message);

}  // namespace velmor::server
