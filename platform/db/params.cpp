/*
 * Rewrites the named parameters of a statement to question marks and records one name for each
 * mark, in order. to_positional first asks is_ddl_or_psql whether the text must stay as it is,
 * then copies it from left to right. skip_quoted tells how far a literal, quoted name or comment
 * reaches; such a stretch is copied whole, and :NAME is looked for outside it. A name used twice
 * gets two marks and two entries.
 */
#include "platform/db/params.h"

#include <array>

namespace velmor::db {

namespace {

// ASCII only, whatever the process locale.
bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_name_start(char c) {
    return is_ascii_letter(c) || c == '_';
}

bool is_name_char(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// End (one past) of the literal, quoted name or comment starting at i, or i when none does.
std::size_t skip_quoted(std::string_view s, std::size_t i) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
        for (std::size_t j = i + 1; j < s.size(); ++j) {
            if (s[j] != c)
                continue;
            // In 'it''s' the doubled quote stays inside the literal; the scan goes on to the last
            // one.
            if (j + 1 < s.size() && s[j + 1] == c) {
                ++j;  // doubled quote
                continue;
            }
            return j + 1;
        }
        return s.size();
    }
    // The character after q' picks the end: q'{it's}' closes at }' and q'!a'b!' at !'. The q must
    // not follow a name character, or the end of a longer word would open a literal.
    if ((c == 'q' || c == 'Q') && i + 2 < s.size() && s[i + 1] == '\'' &&
        (i == 0 || !is_name_char(s[i - 1]))) {
        const char open = s[i + 2];
        char close = open;
        if (open == '(')
            close = ')';
        if (open == '[')
            close = ']';
        if (open == '{')
            close = '}';
        if (open == '<')
            close = '>';
        for (std::size_t j = i + 3; j + 1 < s.size(); ++j) {
            if (s[j] == close && s[j + 1] == '\'')
                return j + 2;
        }
        return s.size();
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
        // Stops at the newline, not after it, so the line break is copied as ordinary text.
        const std::size_t end = s.find('\n', i);
        return end == std::string_view::npos ? s.size() : end;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        const std::size_t end = s.find("*/", i + 2);
        return end == std::string_view::npos ? s.size() : end + 2;
    }
    return i;
}

// The first one or two words of the statement, upper-case, comments skipped.
std::string leading_words(std::string_view s) {
    std::string words;
    int count = 0;
    std::size_t i = 0;
    while (i < s.size() && count < 2) {
        const char c = s[i];
        if (c == ' ' || (c >= '\t' && c <= '\r') || c == '(') {
            ++i;
            continue;
        }
        if ((c == '-' || c == '/') && skip_quoted(s, i) != i) {
            i = skip_quoted(s, i);
            continue;
        }
        if (!is_name_start(c))
            break;
        if (count++ > 0)
            words += ' ';
        while (i < s.size() && is_name_char(s[i]))
            words += upper(s[i++]);
    }
    return words;
}

bool is_ddl_or_psql(std::string_view sql) {
    const std::string words = leading_words(sql);
    // With a single word find gives npos, and substr then takes the whole string.
    const std::string first = words.substr(0, words.find(' '));
    static constexpr std::array<std::string_view, 9> kDdl = {
        "CREATE", "ALTER", "RECREATE", "DROP", "DECLARE", "GRANT", "REVOKE", "COMMENT", "SET"};
    for (const std::string_view k : kDdl) {
        if (first == k)
            return true;
    }
    // Needs both words: EXECUTE PROCEDURE is not in the list and has its parameters rewritten.
    return words == "EXECUTE BLOCK";
}

}  // namespace

PositionalSql to_positional(std::string_view sql) {
    PositionalSql out;
    if (is_ddl_or_psql(sql)) {
        out.sql = sql;
        return out;
    }
    out.sql.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const std::size_t end = skip_quoted(sql, i);
        if (end != i) {
            out.sql.append(sql.substr(i, end - i));
            i = end;
            continue;
        }
        const char c = sql[i];
        if (c == '?') {
            // The empty name keeps names in step with the marks, so index i means the same in
            // both.
            out.names.emplace_back();
            out.sql += c;
            ++i;
        } else if (c == ':' && i + 1 < sql.size() && is_name_start(sql[i + 1])) {
            // "A = :id AND B = ?" becomes "A = ? AND B = ?" with the names {"ID", ""}.
            std::string name;
            for (++i; i < sql.size() && is_name_char(sql[i]); ++i)
                name += upper(sql[i]);
            out.names.push_back(std::move(name));
            out.sql += '?';
        } else if (is_name_start(c)) {
            // A whole word at once, so that q' inside a name is not a literal.
            while (i < sql.size() && is_name_char(sql[i]))
                out.sql += sql[i++];
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

}  // namespace velmor::db
