#pragma once
// The article search's index of the local catalogue: every article's id, name and two keys read
// once, kept in the database's own orders, so that a typed filter is matched in memory instead
// of by a LIKE over the whole table. It answers exactly as the statement
//   (CAST(NOMBRE AS ... WIN1252) COLLATE WIN_PTBR LIKE :N) OR (UPPER(CLAVE_ARTICULO_PRINCIPAL)
//   LIKE :K) OR (UPPER(CLAVE_ARTICULO_ALTERNA) LIKE :K) ORDER BY NOMBRE | CLAVE_ARTICULO_PRINCIPAL
// does: names blind to case and accents as that collation folds Windows-1252, keys (stored without
// a character set) with only a to z raised, "%" and "_" as wildcards, NULL first, texts compared
// byte by byte with blanks padding the shorter one. Rows equal in the order come by id.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"

namespace velmor::client::sales {

// The byte a Windows-1252 character stands for under WIN_PTBR: "é", "É" and "e" all give "E".
unsigned char win_ptbr_fold(unsigned char c);

// LIKE of a text against a pattern of the same bytes: "%" any run, "_" any one byte, no escape.
bool like_bytes(std::string_view text, std::string_view pattern);

class ArticleIndex {
  public:
    // Reads KXRUTA_ARTICULOS in the transaction.
    explicit ArticleIndex(db::Transaction& transaction);

    std::size_t size() const { return entries_.size(); }

    // The ids the statement would give for these parameters (UTF-8, as bound; nullopt is NULL
    // and matches nothing), in name order when by_name, else in principal key order.
    std::vector<std::int64_t> find(const std::optional<std::string>& nombre,
                                   const std::optional<std::string>& clave, bool by_name) const;

  private:
    struct Text {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        bool null = true;
    };
    struct Entry {
        std::int64_t id = 0;
        Text nombre;
        Text principal;
        Text alterna;
    };
    std::string_view text(const Text& t) const { return {matched_.data() + t.offset, t.length}; }
    bool matches(const Entry& e, const std::optional<std::string>& nombre,
                 const std::optional<std::string>& clave) const;
    // Each entry's place in the statement's order, sorted when first asked for.
    const std::vector<std::uint32_t>& rank(bool by_name) const;

    std::string raw_;      // the texts as stored
    std::string matched_;  // the same, names folded and keys raised
    std::vector<Entry> entries_;
    mutable std::optional<std::vector<std::uint32_t>> name_rank_;
    mutable std::optional<std::vector<std::uint32_t>> key_rank_;
};

}  // namespace velmor::client::sales
