/*
 * Copies the article names and keys of KXRUTA_ARTICULOS into memory and answers LIKE filters from
 * that copy. The constructor appends the stored bytes to one string and then makes a second one of
 * the same layout, folded for matching, so an entry's offsets hold in both. A search folds the
 * name pattern as the names were folded, scans the entries against the second string and sorts the
 * hits by a rank taken from the first. Each of the two ranks is sorted on first use and kept,
 * which relies on the entries and stored bytes staying as the constructor left them.
 */
#include "client/sales/article_index.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text/codepage.h"

namespace velmor::client::sales {

namespace {

// WIN_PTBR's letters and signs that stand for another character: the accented vowels, "ç", "ñ",
// "ý", "ð", "þ", "ß", "æ", the ordinals, the degree sign, the superscripts and the fractions.
// Every other byte stands for itself; Š, Ž, Œ and Ÿ are not folded by the collation.
struct FoldRange {
    // Both ends are inclusive. The range that starts at 'a' is shifted instead of mapped, so its
    // "to" is not used.
    unsigned char first, last, to;
};
// The ranges leave out 0xD7 and 0xF7, the multiplication and division signs, which sit among the
// letters but stand for themselves.
constexpr FoldRange kFolds[] = {
    {'a', 'z', 'A'},   {0xAA, 0xAA, 'A'}, {0xB0, 0xB0, 'O'}, {0xB2, 0xB2, '2'}, {0xB3, 0xB3, '3'},
    {0xB9, 0xB9, '1'}, {0xBA, 0xBA, 'O'}, {0xBC, 0xBD, '1'}, {0xBE, 0xBE, '3'}, {0xC0, 0xC6, 'A'},
    {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'}, {0xD0, 0xD0, 'D'}, {0xD1, 0xD1, 'N'},
    {0xD2, 0xD6, 'O'}, {0xD8, 0xD8, 'O'}, {0xD9, 0xDC, 'U'}, {0xDD, 0xDD, 'Y'}, {0xDE, 0xDE, 'T'},
    {0xDF, 0xDF, 'S'}, {0xE0, 0xE6, 'A'}, {0xE7, 0xE7, 'C'}, {0xE8, 0xEB, 'E'}, {0xEC, 0xEF, 'I'},
    {0xF0, 0xF0, 'D'}, {0xF1, 0xF1, 'N'}, {0xF2, 0xF6, 'O'}, {0xF8, 0xF8, 'O'}, {0xF9, 0xFC, 'U'},
    {0xFD, 0xFD, 'Y'}, {0xFE, 0xFE, 'T'}, {0xFF, 0xFF, 'Y'},
};

// Starts with every byte mapped to itself and then overwrites the ranges, so a byte missing from
// kFolds needs no entry.
constexpr std::array<unsigned char, 256> fold_table() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c);
    // For 'c' (0x63) the shift gives 0x43, 'C'; for 0xE9 the range 0xE8 to 0xEB gives 'E'.
    for (const FoldRange& r : kFolds)
        for (int c = r.first; c <= r.last; ++c)
            t[static_cast<std::size_t>(c)] =
                r.first == 'a' ? static_cast<unsigned char>(c - 32) : r.to;
    return t;
}
constexpr std::array<unsigned char, 256> kFold = fold_table();

// One stretch of a pattern between "%" signs at position at of the text.
bool segment_at(std::string_view text, std::size_t at, std::string_view segment) {
    // An empty segment passes even at the very end of the text, which a pattern ending in "%"
    // depends on.
    if (at + segment.size() > text.size())
        return false;
    // Only an underscore in the pattern is a wildcard; one in the text is an ordinary byte.
    for (std::size_t i = 0; i < segment.size(); ++i)
        if (segment[i] != '_' && segment[i] != text[at + i])
            return false;
    return true;
}

// Gives the first place at or after "from" where the segment fits, or npos. An empty segment is
// found at "from" itself, so "%%" acts like a single "%". The plain search serves segments without
// "_"; the others are tried place by place.
std::size_t find_segment(std::string_view text, std::size_t from, std::string_view segment) {
    if (segment.find('_') == std::string_view::npos)
        return text.find(segment, from);
    for (std::size_t at = from; at + segment.size() <= text.size(); ++at)
        if (segment_at(text, at, segment))
            return at;
    return std::string_view::npos;
}

// Text order of a column without a character set: bytes unsigned, the shorter padded with blanks.
int compare_padded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    // memcmp compares bytes as unsigned, so 0xC9 comes after 'Z' even where char is signed.
    if (const int c = std::memcmp(a.data(), b.data(), n); c != 0)
        return c;
    // At most one text has bytes left over; with equal lengths the rest is empty and the result is
    // 0.
    const std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    for (const char ch : rest) {
        const auto u = static_cast<unsigned char>(ch);
        // The first leftover byte that is not a blank decides, as if set against a blank. For "AB"
        // and "ABC" the 'C' is above a blank and belongs to b, so a comes first; "AB" and "AB  "
        // are equal.
        if (u != ' ')
            return (u < ' ') == (a.size() > n) ? -1 : 1;
    }
    return 0;
}

}  // namespace

unsigned char win_ptbr_fold(unsigned char c) {
    return kFold[c];
}

// Cuts the pattern at each "%": the first stretch must open the text, the last must close it, and
// those between are taken at their leftmost fit, which leaves the most text for the rest. With
// "%AB%C" on "XABYC", "AB" is found at 1, at becomes 3, and "C" matches at 4.
bool like_bytes(std::string_view text, std::string_view pattern) {
    std::size_t at = 0;     // in the text: what the stretches so far took
    std::size_t start = 0;  // in the pattern
    for (bool first = true;; first = false) {
        const std::size_t sign = pattern.find('%', start);
        const std::string_view segment = pattern.substr(start, sign - start);
        const bool last = sign == std::string_view::npos;
        // Without a "%" the lengths must agree, so trailing blanks count here, unlike in the sort
        // order.
        if (first && last)
            return segment.size() == text.size() && segment_at(text, 0, segment);
        if (first) {
            if (!segment_at(text, 0, segment))
                return false;
            at = segment.size();
        } else if (last) {
            // The length test keeps the last stretch from reusing bytes already taken: "AB%B" does
            // not match "AB", since 2 is less than 2 + 1.
            return text.size() >= at + segment.size() &&
                   segment_at(text, text.size() - segment.size(), segment);
        } else {
            const std::size_t found = find_segment(text, at, segment);
            if (found == std::string_view::npos)
                return false;
            at = found + segment.size();
        }
        start = sign + 1;
    }
}

ArticleIndex::ArticleIndex(db::Transaction& transaction) {
    // The bytes as stored, with no conversion: each text column read as octets of its own width.
    const std::string columns[] = {"NOMBRE", "CLAVE_ARTICULO_PRINCIPAL", "CLAVE_ARTICULO_ALTERNA"};
    std::string sql = "SELECT A.ARTICULO_ID";
    {
        // Serves just to learn the column widths and is never opened. Its select list must follow
        // the order of the names in "columns", because the loop pairs them by index.
        db::Statement described(transaction,
                                "SELECT A.NOMBRE, A.CLAVE_ARTICULO_PRINCIPAL, "
                                "A.CLAVE_ARTICULO_ALTERNA FROM KXRUTA_ARTICULOS A");
        for (std::size_t i = 0; i < std::size(columns); ++i)
            sql += ", CAST(A." + columns[i] + " AS VARCHAR(" +
                   std::to_string(described.columns()[i].length) + ") CHARACTER SET OCTETS)";
    }
    db::Statement s(transaction, sql + " FROM KXRUTA_ARTICULOS A");
    s.open();
    // Appends a text to raw_ and returns its place. Offsets are kept instead of pointers because
    // raw_ may move as it grows. A NULL keeps the default null mark, while an empty text has
    // length 0 and is not null.
    const auto keep = [this](const std::optional<std::string>& bytes) {
        Text t;
        if (!bytes)
            return t;
        t = {static_cast<std::uint32_t>(raw_.size()), static_cast<std::uint32_t>(bytes->size()),
             false};
        raw_ += *bytes;
        return t;
    };
    while (s.fetch()) {
        Entry e;
        e.id = s.get_int64(0).value_or(0);
        e.nombre = keep(s.get_text(1));
        e.principal = keep(s.get_text(2));
        e.alterna = keep(s.get_text(3));
        entries_.push_back(e);
    }
    s.close();

    // The texts as they are matched, at the same places.
    matched_ = raw_;
    // Folding replaces one byte by one byte, so lengths and offsets stay true for matched_.
    for (const Entry& e : entries_) {
        for (std::uint32_t i = 0; i < e.nombre.length; ++i) {
            char& c = matched_[e.nombre.offset + i];
            c = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
        }
        // Keys have no character set, so accented bytes keep their value and match only
        // themselves.
        for (const Text* key : {&e.principal, &e.alterna})
            for (std::uint32_t i = 0; i < key->length; ++i) {
                char& c = matched_[key->offset + i];
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            }
    }
}

// Gives for each entry its position in the sorted order, not the sorted entries. Names C, A, B
// sort as entries 1, 2, 0, so the rank is {2, 0, 1}.
const std::vector<std::uint32_t>& ArticleIndex::rank(bool by_name) const {
    std::optional<std::vector<std::uint32_t>>& kept = by_name ? name_rank_ : key_rank_;
    if (kept)
        return *kept;
    struct Key {
        std::string_view text;
        bool null;
        std::int64_t id;
        std::uint32_t entry;
    };
    std::vector<Key> keys;
    keys.reserve(entries_.size());
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        const Text& t = by_name ? e.nombre : e.principal;
        // The order is taken from the stored bytes, not the folded ones, so "a" sorts after "Z"
        // although both cases match alike.
        keys.push_back({std::string_view(raw_.data() + t.offset, t.length), t.null, e.id, i});
    }
    // Two NULLs count as equal and fall through to the id, as do texts that differ only in
    // trailing blanks.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.null != b.null)
            return a.null;
        const int c = a.null ? 0 : compare_padded(a.text, b.text);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    kept.emplace(keys.size());
    for (std::uint32_t p = 0; p < keys.size(); ++p)
        (*kept)[keys[p].entry] = p;
    return *kept;
}

bool ArticleIndex::matches(const Entry& e, const std::optional<std::string>& nombre,
                           const std::optional<std::string>& clave) const {
    // Expects patterns already folded. A NULL column matches nothing, not even "%".
    if (nombre && !e.nombre.null && like_bytes(text(e.nombre), *nombre))
        return true;
    if (!clave)
        return false;
    return (!e.principal.null && like_bytes(text(e.principal), *clave)) ||
           (!e.alterna.null && like_bytes(text(e.alterna), *clave));
}

std::vector<std::int64_t> ArticleIndex::find(const std::optional<std::string>& nombre,
                                             const std::optional<std::string>& clave,
                                             bool by_name) const {
    std::vector<std::int64_t> ids;
    if (!nombre && !clave)
        return ids;
    // The parameters as the engine gets them: Windows-1252, the name folded as the column is.
    std::optional<std::string> name_pattern;
    // Folding leaves "%" and "_" as they are, so the wildcards survive it.
    if (nombre) {
        name_pattern = text::utf8_to_cp1252(*nombre);
        for (char& c : *name_pattern)
            c = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
    }
    std::optional<std::string> key_pattern;
    // The key pattern is not raised here: the caller must pass a to z in upper case, or those
    // letters match no key.
    if (clave)
        key_pattern = text::utf8_to_cp1252(*clave);
    // The entries are scanned as they lie in memory, then put in the statement's order.
    std::vector<std::uint32_t> hits;
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
        if (matches(entries_[i], name_pattern, key_pattern))
            hits.push_back(i);
    const std::vector<std::uint32_t>& position = rank(by_name);
    std::sort(hits.begin(), hits.end(),
              [&position](std::uint32_t a, std::uint32_t b) { return position[a] < position[b]; });
    ids.reserve(hits.size());
    for (const std::uint32_t i : hits)
        ids.push_back(entries_[i].id);
    return ids;
}

}  // namespace velmor::client::sales
