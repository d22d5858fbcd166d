#pragma once
// The block road of a first load: the catalogue's largest id, then block after block from the
// marker's id, each block's packets fetched while the previous block is written, each block
// written in one transaction and followed by its marker.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/sync/driver.h"
#include "messages/documents/binding.h"
#include "platform/db/db.h"

namespace velmor::sync {

// The statements of one block, each prepared once; parameters are cleared before each use, so
// one left unassigned is written as NULL.
class Writes {
  public:
    explicit Writes(db::Transaction& transaction) : transaction_(transaction) {}
    db::Statement& operator()(std::string_view sql);
    // Runs the statement and returns the rows it touched.
    std::uint64_t run(db::Statement& st);

  private:
    db::Transaction& transaction_;
    std::map<std::string, db::Statement, std::less<>> statements_;
};

inline constexpr std::string_view kSinValor = "SIN VALOR";
// The "SIN VALOR" rule: exactly that text leaves the parameter NULL.
void set_or_null(db::Statement& st, std::string_view name, const std::string& value);

// A decimal attribute; a value the server left out (NULL there) is written as NULL.
void set_decimal(db::Statement& st, std::string_view name, const documents::XmlNode& row,
                 std::string_view attribute);

// The status line of the window, refreshed a few times a second rather than once per row.
class StatusLine {
  public:
    explicit StatusLine(Progress& progress) : progress_(progress) {}
    void show(int count, std::string_view name);

  private:
    Progress& progress_;
    std::chrono::steady_clock::time_point last_{};
};

// One request of a block: method, the parameters before and after the marker id.
struct FacetRequest {
    std::string method;
    std::vector<std::string> before;  // after the agent key
    std::vector<std::string> after;
    std::string failure;       // request-failure text, "…\rError: "
    bool may_decline = false;  // a reply of exactly "0" means no packet (stock)
    bool without_id = false;   // the id is not sent
};

// A block as fetched: one parsed packet per facet (none for a declined one).
struct FetchedBlock {
    std::vector<std::optional<documents::XmlDocument>> packets;
    int rows = 0;               // rows of the general packet
    std::int64_t last_key = 0;  // key of its last row
    std::string failure;        // the request-failure box, when a request failed
};

struct BlockContext {
    StepContext& step;
    Writes& sql;
    FetchedBlock& block;
    int number;         // 1-based block number of this run
    std::int64_t from;  // marker id the block was asked after
    StatusLine& status;
    std::string stage;  // set by the writer: what it was writing
};

struct BlockMember {
    std::string code;  // marker code
    // Largest id: method, key attribute, texts.
    std::string probe_method;
    std::string probe_key;
    std::string probe_failure;  // "Ocurrió un error al solicitar último id de …\rError: "
    std::string probe_heading;  // "Error al buscar id de …. \r"
    std::string probe_detail;   // "Error al buscar ID de …."
    std::string largest_sentence;
    std::function<std::string(int)> block_sentence;
    std::string heading;               // step error heading of a failed block
    std::vector<FacetRequest> facets;  // the general packet first
    std::string general_key;           // its key attribute
    // Writes the block's rows; throws on a failure.
    std::function<void(BlockContext&)> write;
    // Runs after the largest id is known and before the first block; false fails the step.
    std::function<bool(StepContext&)> before_blocks;
};

// The road of one catalogue; false with the step error text and the driver's sentence set. A road
// that starts afresh first empties the tables the office may no longer hold rows of.
bool walk_block_road(StepContext& cx, const BlockMember& member);
// Whether the road of the marker code starts afresh: the markers name no block of it written.
bool starts_afresh(const StepContext& cx, std::string_view code);

// The rows of a packet's ROWDATA.
documents::XmlNodeCollection packet_rows(const documents::XmlDocument& doc);
// The largest key of a probe reply: the key of its last row, 0 when the packet has no row or
// the row has no key (an empty catalogue).
bool probe_largest(StepContext& cx, const std::string& method,
                   const std::vector<std::string>& params, const std::string& key,
                   const std::string& failure, const std::string& heading,
                   const std::string& detail, std::int64_t& largest);

// Lines of a failure: the network hints, then " " and the message.
std::string failure_lines(std::string_view message);

// The catalogue steps of the block road in run order.
std::vector<CatalogueStep> block_steps();
// The members of the small catalogues, customers, consignees and articles.
BlockMember ciudades_member();
BlockMember motivos_member();
BlockMember formas_cobro_member();
BlockMember cuentas_bancarias_member();
BlockMember almacenes_member();
BlockMember consignatarios_member();
BlockMember clientes_member();
BlockMember articulos_member();

// Name and notes of an article with the quotation-mark markers turned into the marks.
std::string decode_quotes(std::string text);
// One kit component (InsertarJuegoDet).
void InsertarJuegoDet(Writes& sql, std::int32_t articulo, std::int32_t componente, double unidades,
                      const std::string& reemplazable, const std::string& modificable);
// Clears a principal (alterna = false) or alternate key held by another local article, so
// that a key moved at the server to this article can be written; with `when_local`, only when
// this article is local already.
void free_article_key(Writes& sql, bool alterna, std::int32_t articulo, const std::string& clave,
                      bool when_local = true);

// The customer discount policies of one kind ("A", "L", "G").
bool DescargarDsctosClientes(StepContext& cx, std::string_view tipo);

// The month's record ("I") or the discount reset ("U"). False with the database's message in
// the error text.
bool ControlarSincronizacionMes(StepContext& cx, std::string_view modo);

}  // namespace velmor::sync
