#pragma once
// Helpers shared by the upload files.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/sync/host.h"
#include "client/sync/transport.h"
#include "client/sync/uploads.h"
#include "messages/documents/binding.h"
#include "platform/db/db.h"
#include "platform/text/ascii.h"

namespace velmor::sync::detail {

// Column text, empty for NULL.
inline std::string text_of(const db::Statement& st, std::string_view alias) {
    return st.get_text(alias).value_or("");
}
inline std::int32_t int_of(const db::Statement& st, std::string_view alias) {
    return st.get_int32(alias).value_or(0);
}
inline text::Decimal decimal_of(const db::Statement& st, std::string_view alias) {
    return st.get_decimal(alias).value_or(text::Decimal::from_int(0));
}
std::string date_of(const db::Statement& st, std::string_view alias);
using text::trimmed;

// The reply as a whole number, 0 when it is not one.
std::int64_t reply_number(const HttpReply& reply);

// What to show of a refused request: the status line, or the server's own text. Uploads whose
// server text is its error, a CR, its step (which may name the folio) and a note put the step
// first and the error after it as "Detalle: "; the note, left over from the server's work, goes.
enum class ServerText { Plain, MessageThenSteps };
std::string refusal_text(const PostResult& result, ServerText form = ServerText::Plain);
std::string steps_first(std::string_view text);
// A text on one line, for the closing list.
std::string one_line(std::string_view text);

// A document or set of documents that did not go through: named in the closing list and shown.
void report(UploadContext& cx, std::string note, const std::string& message);

// Rolls the transaction back when active and starts it.
void restart(db::Transaction& transaction);
// Commits when active and starts it.
void commit(db::Transaction& transaction);

// Posts an upload document that holds `count` documents named by `label`. The server took it
// (`taken` tells how its reply says so): the run's marks are committed. Otherwise the marks are
// rolled back, the refusal is noted under `label` and shown after `failure`. A failed connection
// is not caught: it ends the documents action.
enum class Posted { Refused, Taken };
struct PostedDocument {
    Posted state = Posted::Refused;
    PostResult reply;
};
PostedDocument send_document(UploadContext& cx, const documents::XmlDocument& doc, int count,
                             std::string_view method, std::string_view failure,
                             const std::string& label,
                             const std::function<bool(const HttpReply&, const PostResult&)>& taken,
                             ServerText form = ServerText::Plain);

// One verification request. When the link itself fails, the statuses verified so far are
// committed (the rest stay as they are for the next run), the failure is noted under `label`
// and shown, and nothing is returned.
std::optional<PostResult> verification_request(UploadContext& cx, std::string_view failure,
                                               std::string_view label, std::string_view method,
                                               const std::vector<std::string>& params);

// The pending documents of one kind could not be read: noted under `many` and shown.
void report_unread(UploadContext& cx, std::string_view many, std::string_view failure,
                   const std::exception& e);

// A kind of document posted one at a time, each in an upload document of its own (so that one
// the server refuses holds back no other), and verified once the server took it.
struct VerifiedKind {
    std::string_view root;     // root of the upload document, e.g. "Pedidos"
    std::string_view post;     // the method that takes one document
    std::string_view verify;   // the method that verifies one document
    std::string_view failure;  // head of every message shown
    std::string_view one;      // "Pedido": names one document in the notes
    std::string_view many;     // "Pedidos"
    std::string_view the_one;  // "el pedido", as in "Al verificar el pedido 12."
    ServerText form = ServerText::Plain;
    // How the reply says the server took the document; empty: the reply is a good one.
    std::function<bool(const HttpReply&, const PostResult&)> taken = {};
};

// Asks the server about the documents of one post.
class Verifier {
  public:
    Verifier(UploadContext& cx, const VerifiedKind& kind) : cx_(cx), kind_(kind) {}
    // The document being verified, named in the notes and in the message of a failure.
    std::string current;
    // The server's answer about `current`; nothing when the link failed (noted and shown, the
    // statuses so far committed) or the reply was no answer (noted; verified on the next run).
    std::optional<GenericReply> ask(const std::vector<std::string>& params);
    bool link_failed() const { return link_failed_; }

  private:
    UploadContext& cx_;
    const VerifiedKind& kind_;
    bool link_failed_ = false;
};

// What a kind does around the shared loop.
struct VerifiedSteps {
    // Fills the upload document with the pending documents, one item each, and names each in
    // `names` (in the order of the items); returns how many.
    std::function<int(documents::XmlDocument& doc, std::vector<std::string>& names)> read;
    // Runs in the item's transaction before it is posted (kept only when the server took it).
    std::function<void(pugi::xml_node item)> before_post = {};
    // Verifies the item the server took (`reply` is its answer) and marks the rows it verified
    // in the run's transaction, committed after it; an exception rolls the marks back and leaves
    // the item for the next run.
    std::function<void(pugi::xml_node item, const PostResult& reply, Verifier& verifier)> check;
};

// Reads, posts and verifies every pending document of the kind; false when one was left behind.
// A failed connection while posting is not caught: it ends the documents action.
bool post_and_verify(UploadContext& cx, const VerifiedKind& kind, const VerifiedSteps& steps);

}  // namespace velmor::sync::detail
