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

// How the call's transaction ends. Implicit: read-only, never committed; Commit: committed
// when the body returns; NoCommit: rolled back at the end (verifications, id lists);
// None: the method does not connect.
enum class TransactionForm { Implicit, Commit, NoCommit, None };

// A failure that leaves the body: Escape answers status 500 with {"error": message};
// Caught answers status 200 with prefix + message + suffix and sets the Error parameter.
struct FailureForm {
    enum class Kind { Escape, Caught };
    Kind kind = Kind::Escape;
    std::string_view prefix;
    std::string_view suffix;
    // Put before the connection text when connecting fails.
    std::string_view connect_prefix;
    // The reply is prefix + suffix alone: the message is not sent.
    bool hide_message = false;
    // A failed connection's text is sent twice, a blank between (it is both the step text
    // and the message).
    bool repeat_connect_message = false;
    // Builds the whole reply from the message, for replies that are XML documents (the
    // message is then escaped by the document, not pasted between tags).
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
