#pragma once
// The remote methods of Metodo: their parameters, transaction form, failure form and body.
// Every method of the protocol is named here, each with its body.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::server {

class Call;

enum class ParamType { Text, Integer, Number };
// In takes an element of the request; Var takes one and is returned; Out is only returned.
enum class Direction { In, Var, Out };

struct ParamSpec {
    std::string_view name;
    ParamType type = ParamType::Text;
    Direction direction = Direction::In;
};

// How the call's transaction ends; the frame ends it, never the body. Implicit: read-only,
// never committed; Commit: committed once when the body returns, unless the body rolled it
// back (Call::roll_back); NoCommit: rolled back at the end (verifications, id lists);
// None: the method does not connect. A failure always rolls back.
enum class TransactionForm { Implicit, Commit, NoCommit, None };

// A failure that leaves the body (or the commit after it): Escape answers status 500 with
// {"error": message}; Caught answers status 200 with the text below.
struct FailureForm {
    enum class Kind { Escape, Caught };
    // Where a caught failure's text puts the call's step trail.
    enum class Trail {
        None,           // prefix + message + suffix
        AfterMessage,   // message, CR, step, CR, note
        BeforeMessage,  // step, a blank, message; a failed connection's text is the step too
    };
    Kind kind = Kind::Escape;
    Trail trail = Trail::None;
    std::string_view prefix = {};
    std::string_view suffix = {};
    // Put before the connection text when connecting fails.
    std::string_view connect_prefix = {};
    // Builds the whole reply, an XML document, from the message (which the document escapes);
    // prefix, suffix and trail are then not used.
    std::string (*reply)(std::string_view message) = nullptr;
};

using MethodBody = void (*)(Call&);

struct MethodSpec {
    std::string_view name;  // the posted name, without "update"
    std::vector<ParamSpec> params;
    TransactionForm transaction = TransactionForm::Implicit;
    FailureForm failure;
    MethodBody body = nullptr;

    std::string full_name() const { return "update" + std::string(name); }
    // Parameters that take an element of the request (In and Var).
    std::size_t input_count() const;
};

// Every remote method, in the order of the protocol's table.
std::span<const MethodSpec> method_table();

// The method with this full name ("updateGetClaveAgente"), or nullptr.
const MethodSpec* find_method(std::string_view full_name);

}  // namespace velmor::server
