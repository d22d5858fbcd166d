#pragma once
// Rewriting of :NAME parameters to positional ones.
#include <string>
#include <string_view>
#include <vector>

namespace velmor::db {

struct PositionalSql {
    std::string sql;                 // the text with each :NAME replaced by ?
    std::vector<std::string> names;  // one per ?, upper-case; empty for a ? of the original
};

// Replaces :NAME by ? outside string literals ('..', q'{..}'), quoted names and comments.
// DDL and PSQL (CREATE, ALTER, RECREATE, DROP, DECLARE, GRANT, REVOKE, COMMENT, SET,
// EXECUTE BLOCK) are returned unchanged with no names: their :var belong to the body.
PositionalSql to_positional(std::string_view sql);

}  // namespace velmor::db
