/*
 * Turns a Firebird status vector into an Error and answers questions about the codes in it.
 * make_error takes the formatted text, the SQLCODE and a flattened copy of the vector; the Error
 * keeps that copy, and its tests search it through walk. A vector is a run of (kind, value) pairs
 * closed by isc_arg_end, except that isc_arg_cstring takes three slots, so both loops must step by
 * kind to stay aligned.
 */
#include <ibase.h>

#include <algorithm>

#include "platform/db/fb.h"
#include "platform/text/codepage.h"

namespace velmor::db {

Error::Error(std::string message, std::vector<std::intptr_t> status, int sqlcode)
    : std::runtime_error(std::move(message)), status_(std::move(status)), sqlcode_(sqlcode) {}

namespace {

// Walks (kind, value) pairs of a status vector, calling f(kind, value) for each.
template <class F>
void walk(const std::vector<std::intptr_t>& v, F f) {
    // An empty vector, as in an Error made from a message alone, ends the loop before any call to
    // f.
    for (std::size_t i = 0; i < v.size() && v[i] != isc_arg_end;) {
        const std::intptr_t kind = v[i];
        // A cstring entry is kind, length, pointer; taken as a pair, its pointer would be read as
        // the next kind.
        if (kind == isc_arg_cstring) {
            i += 3;
            continue;
        }
        if (i + 1 >= v.size())
            break;
        f(kind, v[i + 1]);
        i += 2;
    }
}

}  // namespace

// The first gds code is the primary error; 0 means that the vector holds none.
std::intptr_t Error::gds_code() const {
    std::intptr_t code = 0;
    walk(status_, [&](std::intptr_t kind, std::intptr_t value) {
        if (code == 0 && kind == isc_arg_gds)
            code = value;
    });
    return code;
}

// Searches all gds entries, because the engine chains them: a deadlock and the update conflict
// behind it can arrive in one vector, and both tests then answer true.
bool Error::has_code(std::intptr_t code) const {
    bool found = false;
    walk(status_, [&](std::intptr_t kind, std::intptr_t value) {
        if (kind == isc_arg_gds && value == code)
            found = true;
    });
    return found;
}

bool Error::is_lock_conflict() const {
    return has_code(isc_lock_conflict);
}

bool Error::is_update_conflict() const {
    return has_code(isc_update_conflict);
}

bool Error::is_deadlock() const {
    return has_code(isc_deadlock);
}

bool Error::is_concurrency_conflict() const {
    return is_lock_conflict() || is_update_conflict() || is_deadlock();
}

bool Error::is_unknown_object() const {
    return has_code(isc_dsql_relation_err) || has_code(isc_dsql_procedure_err) ||
           has_code(isc_dsql_field_err) || has_code(isc_dsql_table_not_found) ||
           has_code(isc_dsql_view_not_found);
}

bool Error::is_value_refused() const {
    for (const std::intptr_t code :
         {isc_convert_error, isc_arith_except, isc_string_truncation, isc_numeric_out_of_range,
          isc_not_valid, isc_check_constraint}) {
        if (has_code(code))
            return true;
    }
    return false;
}

bool Error::is_connection_lost() const {
    for (const std::intptr_t code :
         {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
          isc_conn_lost, isc_shutdown, isc_att_shutdown}) {
        if (has_code(code))
            return true;
    }
    return false;
}

namespace fb {

Error make_error(Firebird::IStatus* status, std::string_view context) {
    std::string text(4096, '\0');
    const unsigned n =
        util()->formatStatus(text.data(), static_cast<unsigned>(text.size()), status);
    // Clamped to the buffer, so that the resize can cut the text but not lengthen it.
    text.resize(std::min<std::size_t>(n, text.size()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    // Values the engine quotes come as the stored Windows-1252 bytes.
    if (!text::is_valid_utf8(text))
        text = text::cp1252_to_utf8(text);
    // Added after the trailing newlines are gone, so the context starts on the very next line.
    if (!context.empty()) {
        text += '\n';
        text += context;
    }

    // Codes only: string arguments point into the status object, which does not outlive us.
    std::vector<std::intptr_t> codes;
    const std::intptr_t* v = status->getErrors();
    const int sqlcode = static_cast<int>(isc_sqlcode(v));
    for (std::size_t i = 0; v[i] != isc_arg_end;) {
        const std::intptr_t kind = v[i];
        // Pointer values become 0 but keep their slot: {gds, code, string, ptr, end} is stored as
        // {gds, code, string, 0, end}, which walk can still step through in pairs.
        const bool is_string =
            kind == isc_arg_string || kind == isc_arg_interpreted || kind == isc_arg_sql_state;
        if (kind == isc_arg_cstring) {
            codes.insert(codes.end(), {kind, 0, 0});
            i += 3;
            continue;
        }
        codes.push_back(kind);
        codes.push_back(is_string ? 0 : v[i + 1]);
        i += 2;
    }
    codes.push_back(isc_arg_end);
    return Error(std::move(text), std::move(codes), sqlcode);
}

}  // namespace fb
}  // namespace velmor::db
