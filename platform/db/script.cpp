/*
 * Splits a script into statements and runs them in order in a transaction. Splitter makes one pass
 * over the text: each statement() call skips blanks and comments, looks for the terminator outside
 * quotes and comments, and then changes the terminator, drops the command or appends an entry.
 * run_script executes the entries and turns a COMMIT into commit and start on the same
 * transaction. The overloads that take an attachment commit once more at the end, which an
 * exception from a statement skips.
 */
#include <fstream>
#include <sstream>

#include "platform/db/fb.h"
#include "platform/text/ascii.h"

namespace velmor::db {

namespace {

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');  // ASCII blanks, whatever the locale
}

// Upper-case words of a statement (comments are not expected at its start here).
std::vector<std::string> words_of(std::string_view s, std::size_t max) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size() && words.size() < max) {
        while (i < s.size() && is_space(s[i]))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && !is_space(s[i]))
            ++i;
        if (i > start)
            words.push_back(text::ascii_upper(s.substr(start, i - start)));
    }
    return words;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Commands that an isql script carries for the tool or the connection, which already exists here.
// No words at all, as between the terminators of ";;", counts as skipped too.
bool is_skipped_command(const std::vector<std::string>& w) {
    if (w.empty())
        return true;
    if (w[0] == "CONNECT")
        return true;
    if (w[0] == "CREATE" && w.size() > 1 && (w[1] == "DATABASE" || w[1] == "SCHEMA"))
        return true;
    if (w[0] == "SET" && w.size() > 1) {
        return w[1] == "AUTODDL" || w[1] == "NAMES" ||
               (w[1] == "SQL" && w.size() > 2 && w[2] == "DIALECT");
    }
    return false;
}

class Splitter {
  public:
    explicit Splitter(std::string_view script) : s_(script) {}

    std::vector<ScriptStatement> run() {
        while (i_ < s_.size())
            statement();
        // Moves the result out, so a Splitter serves for one run.
        return std::move(out_);
    }

  private:
    // Moves past whitespace and comments before a statement.
    void skip_blank() {
        while (i_ < s_.size()) {
            if (is_space(s_[i_])) {
                advance(1);
            } else if (starts("--")) {
                while (i_ < s_.size() && s_[i_] != '\n')
                    advance(1);
            } else if (starts("/*")) {
                const std::size_t end = s_.find("*/", i_ + 2);
                advance((end == std::string_view::npos ? s_.size() : end + 2) - i_);
            } else {
                return;
            }
        }
    }

    void statement() {
        skip_blank();
        if (i_ >= s_.size())
            return;
        // Taken after skip_blank, so an error names the line where the statement starts and not
        // that of a comment above it.
        const int line = line_;
        const std::size_t begin = i_;
        // Stands when no terminator follows: the last statement may end with the script.
        std::size_t end = s_.size();
        while (i_ < s_.size()) {
            // Quotes and comments are stepped over whole below, so a terminator inside them never
            // reaches this test.
            if (starts(term_)) {
                end = i_;
                advance(term_.size());
                break;
            }
            const char c = s_[i_];
            if (c == '\'' || c == '"') {
                quoted(c);
            } else if (starts("--")) {
                while (i_ < s_.size() && s_[i_] != '\n')
                    advance(1);
            } else if (starts("/*")) {
                const std::size_t close = s_.find("*/", i_ + 2);
                advance((close == std::string_view::npos ? s_.size() : close + 2) - i_);
            } else {
                advance(1);
            }
        }
        const std::string_view sql = trim(s_.substr(begin, end - begin));
        const std::vector<std::string> w = words_of(sql, 3);
        // "SET TERM ^ ;" is cut at the ; in force and leaves "SET TERM ^", which makes ^ the
        // terminator; a later "SET TERM ; ^" is cut at ^ and restores the semicolon.
        if (w.size() >= 2 && w[0] == "SET" && w[1] == "TERM") {
            // The text after the word TERM, as written.
            std::string_view rest = trim(sql.substr(3));
            rest = trim(rest.substr(4));
            // An empty terminator would match at each position and advance by nothing, so run()
            // would not end; a bare SET TERM keeps the current one.
            if (!rest.empty())
                term_ = std::string(rest);
            return;
        }
        if (is_skipped_command(w))
            return;
        ScriptStatement st;
        st.line = line;
        // Up to three words were asked for, so a count of 1 or 2 covers the whole statement.
        // COMMIT RETAIN fails both tests and goes to the engine as SQL.
        st.is_commit = (w.size() == 1 && w[0] == "COMMIT") ||
                       (w.size() == 2 && w[0] == "COMMIT" && w[1] == "WORK");
        if (!st.is_commit)
            st.sql = std::string(sql);
        out_.push_back(std::move(st));
    }

    // Expects i_ on the opening quote and leaves it after the closing one, or at the end of the
    // script when there is none.
    void quoted(char q) {
        advance(1);
        while (i_ < s_.size()) {
            if (s_[i_] == q) {
                advance(1);
                if (i_ < s_.size() && s_[i_] == q) {
                    advance(1);
                    continue;
                }
                return;
            }
            advance(1);
        }
    }

    bool starts(std::string_view t) const { return s_.substr(i_, t.size()) == t; }

    // All movement of i_ goes through here, which keeps line_ equal to 1 plus the newlines passed.
    void advance(std::size_t n) {
        for (std::size_t k = 0; k < n && i_ < s_.size(); ++k, ++i_) {
            if (s_[i_] == '\n')
                ++line_;
        }
    }

    // A view: the script must outlive the Splitter, while the statements it returns hold copies.
    std::string_view s_;
    std::size_t i_ = 0;
    int line_ = 1;
    std::string term_ = ";";
    std::vector<ScriptStatement> out_;
};

}  // namespace

std::vector<ScriptStatement> split_script(std::string_view script) {
    return Splitter(script).run();
}

void run_script(Transaction& transaction, std::string_view script) {
    for (const ScriptStatement& st : split_script(script)) {
        if (st.is_commit) {
            transaction.commit();
            transaction.start();
            continue;
        }
        try {
            transaction.execute(st.sql);
        } catch (const Error& e) {
            // Keeps the status codes and SQLCODE, so a caller can still ask the new Error whether
            // it was, say, a deadlock.
            throw Error(std::string(e.what()) + "\nScript line " + std::to_string(st.line),
                        e.status(), e.sqlcode());
        }
    }
}

void run_script(Attachment& attachment, std::string_view script) {
    Transaction t(attachment);
    run_script(t, script);
    t.commit();
}

void run_script_file(Attachment& attachment, const std::string& path) {
    // Binary, so the text comes without newline translation; is_space takes the \r of a CR LF pair
    // as a blank.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("Cannot read script file: " + path);
    std::ostringstream text;
    text << in.rdbuf();
    run_script(attachment, text.str());
}

}  // namespace velmor::db
