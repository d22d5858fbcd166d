/*
 * Holds the shell's SQL and the functions that run it, grouped by table. The functions work in the
 * transaction they are given and do not commit, so the caller decides whether the writes last.
 * Reads either copy what they need into plain values and close the query, or hand the bound
 * statement to a QueryModel. The writes of customers and consignees share helpers that turn empty
 * texts into NULL and bind the address columns both have.
 */
#include "client/shell/tables.h"

#include <initializer_list>
#include <utility>

namespace velmor::client::tables {
namespace {

// This parameter is a plain ? mark, so has_series binds it by position 0, where the other
// statements bind by name.
constexpr std::string_view kFolioSerie = "SELECT A.SERIE FROM KXRUTA_FOLIO A WHERE A.TIPO = ? ";

// In SQL a single NULL part makes the whole joined text NULL, which all() turns into an empty
// name. The order of the columns must match the positions 0 to 3 read there.
constexpr std::string_view kCiudades =
    "SELECT (C.CIUDAD ||', '||  C.ESTADO||', '|| C.PAIS) CIUDAD, CIUDAD_ID, ESTADO_ID,PAIS_ID "
    "FROM KXRUTA_CIUDADES C "
    "ORDER BY C.CIUDAD";

constexpr std::string_view kSincronizacionMes =
    "SELECT A.SINCRONIZACION_MES_ID "
    "FROM KXRUTA_SINCRONIZACIONES_MES A "
    "WHERE A.MES = :MES "
    "AND A.ANIO = :ANIO";

// The inner join drops a visit whose customer row is missing. The left joins keep a visit without
// a reason and give NULL for it; both reasons come from the same table under two aliases.
constexpr std::string_view kVisitasDeFecha =
    "SELECT A.*, B.NOMBRE, C.MOTIVO MOTIVO_COBRO, D.MOTIVO MOTIVO_PEDIDO "
    "FROM KXRUTA_VISITAS A "
    "INNER JOIN KXRUTA_CLIENTES B ON B.CLIENTE_ID = A.CLIENTE_ID "
    "LEFT JOIN KXRUTA_MOTIVOS_INEFECTIVAS C ON C.MOTIVO_INEFECTIVA_ID = A.MOTIVO_INEFECTIVA_ID "
    "LEFT JOIN KXRUTA_MOTIVOS_INEFECTIVAS D ON D.MOTIVO_INEFECTIVA_ID = A.MOTIVO_INEFECTIVA2_ID "
    "WHERE A.FECHA = :FECHA "
    "ORDER BY HORA_INICIO";

// The cast holds the whole column (VARCHAR(200)).
constexpr std::string_view kClientesLista =
    "SELECT A.*,(A.SALDO_POR_VENCER+A.SALDO_VENCIDO) SALDO, LIMITE_DISPONIBLE "
    "FROM KXRUTA_CLIENTES A "
    "LEFT JOIN KXRUTA_LIMITE_CREDITO('NOW', A.CLIENTE_ID) L ON L.CLIENTE_ID = A.CLIENTE_ID "
    "WHERE (CAST(A.NOMBRE AS VARCHAR(200) CHARACTER SET WIN1252) COLLATE WIN_PTBR "
    "LIKE :NOMBRE) "
    "AND ((A.DIA_DE_VISITA = :DIA_VISITA ) OR (:DIA_VISITA = -1)) "
    "ORDER BY NOMBRE";

// There is no ORDER BY, so if two customers had the same key, which of them comes back is not
// fixed.
constexpr std::string_view kClientePorClave =
    "SELECT FIRST 1 A.CLIENTE_ID, A.NOMBRE "
    "FROM KXRUTA_CLIENTES A "
    "WHERE A.CLAVE_CLIENTE=:CLAVE_CLIENTE";

// Columns left out here stay NULL or at their default until update_new fills them.
constexpr std::string_view kClientesInsert =
    "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, CIUDAD_ID, ESTADO_ID, PAIS_ID, ES_NUEVO) "
    "VALUES (:CLIENTE_ID, 0, 0, 0, 'S')";

// Every store writes all these columns again, so a text cleared in the window also becomes NULL in
// the row.
constexpr std::string_view kClientesUpdate =
    "UPDATE KXRUTA_CLIENTES SET NOMBRE = :NOMBRE, CONTACTO1 = :CONTACTO1, "
    "RFC_CURP = :RFC_CURP, CIUD_EST_PAIS = :CIUD_EST_PAIS, COLONIA = :COLONIA, "
    "CODIGO_POSTAL = :CODIGO_POSTAL, NOMBRE_CALLE = :NOMBRE_CALLE, TELEFONO1 = :TELEFONO1, "
    "NUM_EXTERIOR = :NUM_EXTERIOR, NUM_INTERIOR = :NUM_INTERIOR, REFERENCIA = :REFERENCIA, "
    "CLAVE_CLIENTE = :CLAVE_CLIENTE, CIUDAD_ID = :CIUDAD_ID, ESTADO_ID = :ESTADO_ID, "
    "PAIS_ID = :PAIS_ID, ES_NUEVO = 'S' "
    "WHERE CLIENTE_ID = :CLIENTE_ID";

// The new row is in the same transaction and usually holds the name already, so its own id must be
// excluded or a save would find itself.
constexpr std::string_view kClientesSameName =
    "SELECT CLIENTE_ID FROM KXRUTA_CLIENTES WHERE NOMBRE = :NOMBRE AND CLIENTE_ID <> :CLIENTE_ID";

constexpr std::string_view kClientesSameKey =
    "SELECT CLIENTE_ID FROM KXRUTA_CLIENTES WHERE CLAVE_CLIENTE = :CLAVE_CLIENTE AND "
    "CLIENTE_ID <> :CLIENTE_ID";

// ES_NUEVO is set only here for addresses; kDirsClientesUpdate leaves it alone, unlike
// kClientesUpdate, which sets it again.
constexpr std::string_view kDirsClientesInsert =
    "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, CIUDAD_ID, ESTADO_ID, PAIS_ID, "
    "USAR_PARA_ENVIOS, USAR_PARA_FACTURAR, ES_NUEVO) "
    "VALUES (:DIR_CLI_ID, :CLIENTE_ID, 0, 0, 0, 'N', 'N', 'S')";

constexpr std::string_view kDirsClientesUpdate =
    "UPDATE KXRUTA_DIRS_CLIENTES SET NOMBRE_CONSIG = :NOMBRE_CONSIG, CONTACTO = :CONTACTO, "
    "RFC_CURP = :RFC_CURP, USAR_PARA_FACTURAR = :USAR_PARA_FACTURAR, "
    "USAR_PARA_ENVIOS = :USAR_PARA_ENVIOS, CIUD_EST_PAIS = :CIUD_EST_PAIS, COLONIA = :COLONIA, "
    "CODIGO_POSTAL = :CODIGO_POSTAL, NOMBRE_CALLE = :NOMBRE_CALLE, TELEFONO1 = :TELEFONO1, "
    "NUM_EXTERIOR = :NUM_EXTERIOR, NUM_INTERIOR = :NUM_INTERIOR, REFERENCIA = :REFERENCIA, "
    "CALLE = :CALLE, CIUDAD_ID = :CIUDAD_ID, ESTADO_ID = :ESTADO_ID, PAIS_ID = :PAIS_ID "
    "WHERE DIR_CLI_ID = :DIR_CLI_ID";

// The exclusion is by customer and not by address, so a name the same customer already uses on
// another address is not found here.
constexpr std::string_view kDirsClientesOtherCustomerSameName =
    "SELECT DIR_CLI_ID FROM KXRUTA_DIRS_CLIENTES WHERE NOMBRE_CONSIG = :NOMBRE_CONSIG AND "
    "CLIENTE_ID <> :CLIENTE_ID";

// Only a zero-length text becomes NULL; a text of one blank is stored as it is.
std::optional<std::string> text_or_null(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

// A statement whose parameters are ids.
void execute_with_ids(db::Transaction& transaction, std::string_view sql,
                      std::initializer_list<std::pair<std::string_view, std::int64_t>> ids) {
    db::Statement statement(transaction, sql);
    // Binding goes by name, so the pairs may come in any order, but each must name a parameter of
    // the statement.
    for (const auto& [field, id] : ids)
        statement.set(field, id);
    statement.execute();
}

// The address parameters both updates have, and the row's id.
void set_address(db::Statement& update, const AddressFields& fields, const CityIds& ids,
                 std::string_view id_field, std::int64_t id) {
    // The key parameter is passed by name because it is CLIENTE_ID in one update and DIR_CLI_ID in
    // the other.
    update.set(id_field, id);
    update.set("RFC_CURP", text_or_null(fields.RFC_CURP));
    // The city text follows the chosen city alone, while the three ids come from the caller, which
    // may have kept them from an earlier store.
    if (fields.city)
        update.set("CIUD_EST_PAIS", text_or_null(stored_city_text(*fields.city)));
    else
        update.set_null("CIUD_EST_PAIS");
    update.set("COLONIA", text_or_null(fields.COLONIA));
    update.set("CODIGO_POSTAL", text_or_null(fields.CODIGO_POSTAL));
    update.set("NOMBRE_CALLE", text_or_null(fields.NOMBRE_CALLE));
    update.set("TELEFONO1", text_or_null(fields.TELEFONO1));
    update.set("NUM_EXTERIOR", text_or_null(fields.NUM_EXTERIOR));
    update.set("NUM_INTERIOR", text_or_null(fields.NUM_INTERIOR));
    update.set("REFERENCIA", text_or_null(fields.REFERENCIA));
    update.set("CIUDAD_ID", ids.ciudad);
    update.set("ESTADO_ID", ids.estado);
    update.set("PAIS_ID", ids.pais);
}

// Whether the query finds a row (id above 0) with the text other than the one of the id.
bool other_found(db::Transaction& transaction, std::string_view sql, std::string_view field,
                 const std::string& value, std::int64_t cliente_id) {
    db::Statement query(transaction, sql);
    // An empty value is bound as NULL, and a comparison with NULL is not true in SQL, so an empty
    // name or key matches no row.
    query.set(field, text_or_null(value));
    // For the consignee query this is the customer to leave out, while column 0 of the result is a
    // DIR_CLI_ID.
    query.set("CLIENTE_ID", cliente_id);
    query.open();
    bool found = false;
    // Rows with a NULL id or one of 0 or less are passed over: ids 0 and 7 take two fetches and
    // give true.
    while (!found && query.fetch())
        found = query.get_int64(0).value_or(0) > 0;
    query.close();
    return found;
}

}  // namespace

namespace folio {

bool has_series(db::Transaction& transaction, std::string_view tipo) {
    db::Statement query(transaction, kFolioSerie);
    query.set(0, tipo);
    query.open();
    bool found = false;
    // Only the first row counts. A NULL, empty or blanks-only series is taken as missing, so a row
    // holding three blanks gives false just as no row does.
    if (query.fetch()) {
        const std::string series = query.get_text(0).value_or("");
        found = series.find_first_not_of(' ') != std::string::npos;
    }
    query.close();
    return found;
}

}  // namespace folio

namespace ciudades {

std::vector<City> all(db::Transaction& transaction) {
    db::Statement query(transaction, kCiudades);
    query.open();
    std::vector<City> cities;
    while (query.fetch()) {
        // A NULL name becomes empty, but the ids stay optional, so a NULL id can still be told
        // from 0.
        cities.push_back(City{query.get_text(0).value_or(""), query.get_int64(1),
                              query.get_int64(2), query.get_int64(3)});
    }
    query.close();
    return cities;
}

}  // namespace ciudades

namespace sincronizaciones_mes {

std::optional<std::int64_t> of_month(db::Transaction& transaction, const text::Date& date) {
    db::Statement query(transaction, kSincronizacionMes);
    query.set("MES", static_cast<std::int32_t>(date.month));
    query.set("ANIO", static_cast<std::int32_t>(date.year));
    query.open();
    std::optional<std::int64_t> id;
    // A row with a NULL id gives 0, while nullopt is kept for a month that has no row.
    if (query.fetch())
        id = query.get_int64(0).value_or(0);
    query.close();
    return id;
}

}  // namespace sincronizaciones_mes

namespace visitas {

void open_of_date(db::Transaction& transaction, const text::Date& date, ui::QueryModel& model) {
    db::Statement query(transaction, kVisitasDeFecha);
    query.set("FECHA", date);
    model.open(query);
}

}  // namespace visitas

namespace clientes {

void open_list(db::Transaction& transaction, const CustomerFilter& filter, ui::QueryModel& model) {
    db::Statement query(transaction, kClientesLista);
    // The text goes to LIKE as it is, so wildcards must already be in the filter; without one the
    // whole name has to match.
    query.set("NOMBRE", filter.NOMBRE);
    // -1 switches the day condition off; 3 lists only customers whose DIA_DE_VISITA is 3.
    query.set("DIA_VISITA", filter.DIA_VISITA);
    model.open(query);
}

std::optional<FoundCustomer> by_key(db::Transaction& transaction, std::string_view clave) {
    db::Statement query(transaction, kClientePorClave);
    query.set("CLAVE_CLIENTE", clave);
    query.open();
    std::optional<FoundCustomer> found;
    if (query.fetch()) {
        const std::string name = query.get_text(1).value_or("");
        // A customer without a name is reported as not found although its row exists.
        if (!name.empty())
            found = FoundCustomer{query.get_int64(0).value_or(0), name};
    }
    query.close();
    return found;
}

void insert_new(db::Transaction& transaction, std::int64_t cliente_id) {
    execute_with_ids(transaction, kClientesInsert, {{"CLIENTE_ID", cliente_id}});
}

void update_new(db::Transaction& transaction, std::int64_t cliente_id,
                const NewCustomerFields& fields, const CityIds& ids) {
    db::Statement update(transaction, kClientesUpdate);
    // This binds the id and the address columns; the three texts below are the rest. A parameter
    // added to kClientesUpdate needs a binding in one of the two places.
    set_address(update, fields, ids, "CLIENTE_ID", cliente_id);
    update.set("NOMBRE", text_or_null(fields.NOMBRE));
    update.set("CONTACTO1", text_or_null(fields.CONTACTO1));
    update.set("CLAVE_CLIENTE", text_or_null(fields.CLAVE_CLIENTE));
    update.execute();
}

bool other_with_name(db::Transaction& transaction, std::int64_t cliente_id,
                     const std::string& nombre) {
    return other_found(transaction, kClientesSameName, "NOMBRE", nombre, cliente_id);
}

bool other_with_key(db::Transaction& transaction, std::int64_t cliente_id,
                    const std::string& clave) {
    return other_found(transaction, kClientesSameKey, "CLAVE_CLIENTE", clave, cliente_id);
}

}  // namespace clientes

namespace dirs_clientes {

void insert_new(db::Transaction& transaction, std::int64_t dir_cli_id, std::int64_t cliente_id) {
    execute_with_ids(transaction, kDirsClientesInsert,
                     {{"DIR_CLI_ID", dir_cli_id}, {"CLIENTE_ID", cliente_id}});
}

void update_new(db::Transaction& transaction, std::int64_t dir_cli_id,
                const NewConsigneeFields& fields, const CityIds& ids) {
    db::Statement update(transaction, kDirsClientesUpdate);
    set_address(update, fields, ids, "DIR_CLI_ID", dir_cli_id);
    update.set("NOMBRE_CONSIG", text_or_null(fields.NOMBRE_CONSIG));
    update.set("CONTACTO", text_or_null(fields.CONTACTO));
    // The flags are stored as letters, matching the 'N' the insert starts them with.
    update.set("USAR_PARA_FACTURAR", fields.USAR_PARA_FACTURAR ? "S" : "N");
    update.set("USAR_PARA_ENVIOS", fields.USAR_PARA_ENVIOS ? "S" : "N");
    // CALLE repeats parts that also have their own columns, so it is rebuilt on each store. It
    // skips text_or_null and is not empty even without an address: four empty parts give three
    // blanks.
    update.set("CALLE", calle_text(fields));
    update.execute();
}

bool other_customer_with_name(db::Transaction& transaction, std::int64_t cliente_id,
                              const std::string& nombre_consig) {
    return other_found(transaction, kDirsClientesOtherCustomerSameName, "NOMBRE_CONSIG",
                       nombre_consig, cliente_id);
}

}  // namespace dirs_clientes
}  // namespace velmor::client::tables
