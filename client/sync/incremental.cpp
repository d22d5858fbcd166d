// The incremental road: per catalogue the ids changed in the period, then one document per id,
// written with an update or an insert, committed, and followed by its marker.
#include "client/sync/incremental.h"

#include <cctype>
#include <set>

#include "client/sync/block_road.h"
#include "messages/documents/almacenes.h"
#include "messages/documents/articulos.h"
#include "messages/documents/catalogos.h"
#include "messages/documents/clientes.h"
#include "messages/documents/dirs_clientes.h"
#include "messages/documents/ids.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace velmor::sync {
namespace {

using documents::XmlDocument;

// Derives a column name from an XML tag: an underscore goes in only where a capital follows a
// lower-case letter. "EsJuego" becomes "ES_JUEGO", "ciudad_Id" becomes "CIUDAD_ID" without a
// second underscore, and a tag already in capitals such as "NUM_EXTERIOR" stays as it is.
std::string upper(std::string_view tag) {
    std::string out;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const char c = tag[i];
        if (i > 0 && std::isupper(static_cast<unsigned char>(c)) &&
            std::islower(static_cast<unsigned char>(tag[i - 1]))) {
            out += '_';
        }
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// A decimal number written as text, "." as separator; anything else fails the record.
double number(const std::string& text) {
    // The exception travels up through the step's write function to run_incremental, which ends
    // the step with the record uncommitted.
    const std::optional<double> v = text::parse_double(text);
    if (!v) {
        throw text::ConversionError("'" + text + "' is not a valid floating point value");
    }
    return *v;
}

// Ties a column to the code that fills it from an item. The name serves both as the column and as
// the parameter in the SQL that upsert_sql builds, so a binder has to set the parameter of exactly
// that name.
template <class Item>
struct Column {
    std::string name;
    std::function<void(db::Statement&, const Item&)> bind;
};

// The columns of an item: each field under its tag in upper case (or its rename), bound by its
// kind; `numbers` are texts read as decimal numbers; an empty text of `nulls` is written NULL,
// as the first load leaves a value the office does not have.
template <class Item>
std::vector<Column<Item>> columns_of(const std::map<std::string, std::string>& rename,
                                     const std::set<std::string>& skip,
                                     const std::set<std::string>& numbers = {},
                                     const std::set<std::string>& nulls = {}) {
    std::vector<Column<Item>> cols;
    // The lists are compared with the tag as the document spells it, before any renaming or change
    // to upper case. An entry written as a column name would match nothing unless the tag has the
    // same spelling.
    Item::ForEachField([&](std::string_view tag, auto getter) {
        const std::string t(tag);
        if (skip.count(t)) {
            return;
        }
        const auto it = rename.find(t);
        const std::string name = it != rename.end() ? it->second : upper(tag);
        const bool as_number = numbers.count(t) > 0;
        const bool as_null = nulls.count(t) > 0;
        cols.push_back(
            {name, [getter, name, as_number, as_null](db::Statement& st, const Item& item) {
                 const auto value = (item.*getter)();
                 // The const in the comparison matters: value is declared const, so its type is
                 // const std::string. Without it the test would be false for every field, and both
                 // the NULL and the number treatment would silently stop. Fields of other types
                 // skip this block and are bound with their own type.
                 if constexpr (std::is_same_v<decltype(value), const std::string>) {
                     // Tested before the number conversion, so an empty text named in both lists
                     // would become NULL and not reach number().
                     if (as_null && value.empty()) {
                         st.set_null(name);
                         return;
                     }
                     if (as_number) {
                         st.set(name, number(value));
                         return;
                     }
                 }
                 st.set(name, value);
             }});
    });
    return cols;
}

// The update of every column but the key and the insert of all.
struct Upsert {
    std::string update, insert;
};
template <class Item>
Upsert upsert_sql(std::string_view table, std::string_view key,
                  const std::vector<Column<Item>>& cols) {
    // For table T with key ID and columns ID and NOMBRE this gives "UPDATE T SET NOMBRE = :NOMBRE
    // WHERE ID = :ID" and "INSERT INTO T (ID, NOMBRE) VALUES (:ID, :NOMBRE)". The key must be one
    // of the columns and spelled exactly like its name; otherwise the WHERE parameter has no
    // binder.
    std::string set, names, values;
    for (const Column<Item>& c : cols) {
        names += (names.empty() ? "" : ", ") + c.name;
        values += (values.empty() ? ":" : ", :") + c.name;
        if (c.name != key) {
            set += (set.empty() ? "" : ", ") + c.name + " = :" + c.name;
        }
    }
    return {"UPDATE " + std::string(table) + " SET " + set + " WHERE " + std::string(key) +
                " = :" + std::string(key),
            "INSERT INTO " + std::string(table) + " (" + names + ") VALUES (" + values + ")"};
}

// Tries the update first and takes a count of 0 rows as the sign that the key is not in the table
// yet. Both statements name every column as a parameter, the update carrying the key in its WHERE,
// so the same binders serve both.
template <class Item>
void write_item(Writes& sql, const Upsert& u, const std::vector<Column<Item>>& cols,
                const Item& item) {
    db::Statement& up = sql(u.update);
    for (const Column<Item>& c : cols) {
        c.bind(up, item);
    }
    if (sql.run(up) == 0) {
        db::Statement& in = sql(u.insert);
        for (const Column<Item>& c : cols) {
            c.bind(in, item);
        }
        sql.run(in);
    }
}

// What a step writes for one listed id: the marker's id (0: none) and the record's label.
struct Written {
    // True counts the record for the summary and advances the running number on the status line.
    // It is independent of the marker: a dropped consignee returns false with its id, so the
    // marker moves on while the count stays.
    bool item = false;
    std::int64_t marker = 0;
};

// What differs between catalogues; run_incremental supplies the loop around it. The write function
// gets the context, the statements, the record's document and the listed id, and fills the label
// used by the status line and the failure text. It must not commit: run_incremental does that once
// the whole record is written.
struct IncrementalStep {
    std::string code;
    std::string method;
    bool marks = true;  // writes a marker per record
    std::function<Written(StepContext&, Writes&, XmlDocument&, std::int32_t, std::string&)> write;
};

// SolicitarListaIDs. A list that does not come fails the step: nothing is emptied or written.
bool id_list(StepContext& cx, const std::string& code, std::vector<std::int32_t>& ids) {
    try {
        // The server receives the catalogue code, the agent key, the period in days and the id of
        // the last marker.
        const HttpReply reply = cx.link.send(
            "GetListaIDs", {code, cx.answer.ClaveAgente, std::to_string(cx.period_days),
                            std::to_string(cx.marker.id)});
        if (reply.status != 200) {
            throw std::runtime_error("Error en respuesta post: " + std::to_string(reply.status));
        }
        const std::string text = text::latin1_to_utf8(reply.body);
        XmlDocument doc;
        try {
            doc.LoadXML(text);
        } catch (const std::exception& e) {
            // A body that does not load as XML is taken as the server's own explanation and
            // becomes the message. The parser's text is used only when the body is empty.
            throw std::runtime_error(text.empty() ? e.what() : text);
        }
        // A well-formed list without ids is a success: run_incremental then has nothing to loop
        // over and the step ends with true.
        for (const auto id_item : documents::GetIDS(doc)) {
            ids.push_back(id_item.GetValue());
        }
        return true;
    } catch (const std::exception& e) {
        const std::string message =
            std::string("Ocurrió un error al solicitar el catálogo.\rError: ") + e.what();
        // The user is told here, before the step returns. StepContext leaves prompt null by
        // default, so whoever runs a step of this road has to set it.
        cx.prompt->message(message);
        cx.error = message;
        return false;
    }
}

// Turns a failed request into an exception, so the write functions can ask for further documents
// in the middle of a record without checking each reply. It serves the listed record itself and
// the customer policies.
XmlDocument record(StepContext& cx, const std::string& method,
                   const std::vector<std::string>& params) {
    const PostResult r = cx.link.EnviarPost(method, params);
    if (!r.ok) {
        throw std::runtime_error("Error: " + r.error);
    }
    return XmlDocument(r.text);
}

bool run_incremental(StepContext& cx, const IncrementalStep& step) {
    std::vector<std::int32_t> ids;
    if (!id_list(cx, step.code, ids)) {
        return false;
    }
    // Numbering goes on from the marker only when the marker belongs to this catalogue. With a
    // marker of 40 records for the same code the next record shows as 41; with a marker of another
    // catalogue it shows as 1.
    std::int64_t running = cx.marker.catalogo == step.code ? cx.marker.num_registro : 0;
    std::string label;
    Writes sql(cx.transaction);
    for (const std::int32_t id : ids) {
        try {
            XmlDocument doc = record(cx, step.method, {std::to_string(id)});
            const Written w = step.write(cx, sql, doc, id, label);
            if (w.item) {
                ++cx.count;
                cx.progress.status(std::to_string(++running) + " - " + label);
            }
            // Each listed id is a transaction of its own, including one whose record was only
            // dropped. The commit comes before the marker: if the run stops between the two, the
            // record is merely fetched and written again, while the reverse order could leave a
            // marker for a record that was never saved.
            cx.transaction.commit();
            // The next record, and whatever follows this step, needs an open transaction again.
            cx.transaction.start();
            std::string error;
            // Steps without markers and records that return marker 0 leave the marker where it
            // was. A marker that cannot be written ends the step although the record itself is
            // already committed.
            if (step.marks && w.marker > 0 &&
                !cx.markers.Registrar(Road::Incremental, step.code, cx.section, w.marker, running,
                                      error)) {
                cx.error = "Error al registrar último registro sincronizado.\r" + error;
                return false;
            }
        } catch (const std::exception& e) {
            // Earlier records stay saved with their markers; only the one under way is left
            // uncommitted.
            cx.error = "Error al sincronizar registro: \r" + label +
                       network_failure_text(e.what()) + e.what() + "\r";
            return false;
        }
    }
    return true;
}

// The columns and the SQL made from them, which have to stay in step: columns must be complete
// before upsert_sql runs. Each step holds its table through a shared_ptr, so copies of its write
// function share one table and it outlives the function that built it.
template <class Item>
struct Table {
    std::vector<Column<Item>> cols;
    Upsert sql;
};

// A listed record the server answers no document for is gone at the office: the device drops
// it, as a first load would not bring it.
void drop(Writes& sql, std::string_view table, std::string_view key, std::int32_t id) {
    // Table and column names cannot be SQL parameters, so they are joined into the text, while the
    // id is bound. An id the device never had deletes no row, which is no error.
    db::Statement& del =
        sql("DELETE FROM " + std::string(table) + " WHERE " + std::string(key) + " = :ID");
    del.set("ID", id);
    sql.run(del);
}

IncrementalStep ciudades() {
    using Item = documents::TXMLCiudadType;
    auto t = std::make_shared<Table<Item>>();
    t->cols = columns_of<Item>(
        {{"ciudad_Id", "CIUDAD_ID"}, {"estado_Id", "ESTADO_ID"}, {"pais_Id", "PAIS_ID"}}, {});
    t->sql = upsert_sql("KXRUTA_CIUDADES", "CIUDAD_ID", t->cols);
    return {
        "CIUDADES", "GetCatCiudades", true,
        [t](StepContext&, Writes& sql, XmlDocument& doc, std::int32_t listed, std::string& label) {
            auto list = documents::GetCiudades(doc);
            // A dropped city returns marker 0: the deletion is committed and the marker stays at
            // the last city written.
            if (list.IsEmpty()) {
                drop(sql, "KXRUTA_CIUDADES", "CIUDAD_ID", listed);
                return Written{};
            }
            // The request named one id, so only the first entry of the list is read.
            const Item item = list.Get_Ciudad(0);
            label = "Ciudad: " + item.Get_Ciudad() + "\r";
            write_item(sql, t->sql, t->cols, item);
            return Written{true, item.Get_Ciudad_Id()};
        }};
}

// Works like the cities but leaves the label untouched, so the status line shows the running
// number without a name.
IncrementalStep motivos() {
    using Item = documents::TXMLMotivoVisitaInefectivaType;
    auto t = std::make_shared<Table<Item>>();
    t->cols = columns_of<Item>({}, {});
    t->sql = upsert_sql("KXRUTA_MOTIVOS_INEFECTIVAS", "MOTIVO_INEFECTIVA_ID", t->cols);
    return {"MOTIVOS", "GetCatVisitaInefectiva", true,
            [t](StepContext&, Writes& sql, XmlDocument& doc, std::int32_t listed, std::string&) {
                auto list = documents::GetMotivosVisitasInefectivas(doc);
                if (list.IsEmpty()) {
                    drop(sql, "KXRUTA_MOTIVOS_INEFECTIVAS", "MOTIVO_INEFECTIVA_ID", listed);
                    return Written{};
                }
                const Item item = list.Get_MotivoVisitaInefectiva(0);
                write_item(sql, t->sql, t->cols, item);
                return Written{true, item.Get_Motivo_inefectiva_id()};
            }};
}

// Collection methods, bank accounts and warehouses: no marker; the rows that did not change
// stay (the table is not emptied on this road).
template <class Item, class List, class Get>
IncrementalStep small(std::string code, std::string method, std::string table, std::string key,
                      std::map<std::string, std::string> rename, std::string what, Get get,
                      const std::set<std::string>& nulls = {}) {
    // One body for three catalogues that differ in names and document types; get picks the list
    // reader. The caller's nulls are tags as the document spells them, and no field is skipped or
    // read as a decimal text.
    auto t = std::make_shared<Table<Item>>();
    t->cols = columns_of<Item>(rename, {}, {}, nulls);
    t->sql = upsert_sql(table, key, t->cols);
    return {code, method, false,
            [t, what, get, table, key](StepContext&, Writes& sql, XmlDocument& doc,
                                       std::int32_t listed, std::string& label) {
                const auto list = get(doc);
                if (list.IsEmpty()) {
                    drop(sql, table, key, listed);
                    return Written{};
                }
                // The item is built from the DOM node of the first entry, because the list types
                // have differently named getters and this way of reaching an entry serves them
                // all.
                const Item item(list.GetNode(0).GetDOMNode());
                // The warehouse document spells its tags in capitals, the other two in lower case.
                // The choice hangs on the label text, so "Almacén: " here and in incremental_steps
                // must remain identical.
                label = what +
                        documents::XmlNode(item).GetChildValue(what == "Almacén: " ? "NOMBRE"
                                                                                   : "nombre") +
                        "\r";
                write_item(sql, t->sql, t->cols, item);
                return Written{true, 0};
            }};
}

// A customer registered here and not uploaded yet stays.
void drop_customer(Writes& sql, std::int32_t id) {
    // IS DISTINCT FROM also deletes rows whose ES_NUEVO is NULL. A plain <> would yield unknown
    // for them and leave them on the device.
    db::Statement& del =
        sql("DELETE FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = :ID AND ES_NUEVO IS DISTINCT FROM 'S'");
    del.set("ID", id);
    sql.run(del);
    // Has to run after the customer's deletion, because it looks whether the customer is still
    // there. If a new customer was kept, its consignees are kept too.
    db::Statement& dirs =
        sql("DELETE FROM KXRUTA_DIRS_CLIENTES WHERE CLIENTE_ID = :ID AND NOT EXISTS (SELECT 1 "
            "FROM KXRUTA_CLIENTES C WHERE C.CLIENTE_ID = :ID)");
    dirs.set("ID", id);
    sql.run(dirs);
}

IncrementalStep clientes() {
    using Item = documents::TXMLClienteType;
    auto t = std::make_shared<Table<Item>>();
    // "diaVisita" needs its rename because upper() would give DIA_VISITA, while the column is
    // DIA_DE_VISITA. The second list is skipped, the third holds amounts that arrive as text, and
    // the last holds texts stored as NULL when empty.
    t->cols = columns_of<Item>(
        {{"diaVisita", "DIA_DE_VISITA"}}, {"clave"},
        {"ventas", "cobros", "descuento", "anticipos", "credito_disponible", "saldo_vencido",
         "saldo_por_vencer"},
        {"contacto1", "causa_susp", "tipo_cliente", "zona_cliente", "cobrador", "vendedor", "notas",
         "direccion", "via_embarque", "telefono1", "email", "ciud_est_pais", "clave_cliente"});
    t->sql = upsert_sql("KXRUTA_CLIENTES", "CLIENTE_ID", t->cols);
    return {
        "CLIENTES", "GetCatClientes", true,
        [t](StepContext& cx, Writes& sql, XmlDocument& doc, std::int32_t id, std::string& label) {
            auto list = documents::GetClientes(doc);
            // The listed id is the marker from the start, so a customer who is dropped still moves
            // the marker forward but is not counted.
            Written w{false, id};
            // Gone at the office or given low ("B"): off the device, as the first load leaves
            // it, with its consignees and policies.
            const bool gone = list.IsEmpty() || list.Get_Cliente(0).Get_Estatus() == "B";
            if (gone) {
                drop_customer(sql, id);
            } else {
                const Item item = list.Get_Cliente(0);
                label = "Cliente: " + item.Get_Nombre() + "\r";
                // The row is looked up first, not left to write_item, because the insert binds two
                // of the columns in a way of its own.
                db::Statement& known =
                    sql("SELECT COUNT(*) FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = :C");
                known.set("C", item.Get_Cliente_id());
                known.open();
                known.fetch();
                const bool present = known.get_int64(0).value_or(0) > 0;
                known.close();
                if (present) {
                    db::Statement& up = sql(t->sql.update);
                    for (const auto& c : t->cols) {
                        c.bind(up, item);
                    }
                    sql.run(up);
                } else {
                    db::Statement& in = sql(t->sql.insert);
                    for (const auto& c : t->cols) {
                        // These two are left out of the common binding and set just below, where a
                        // failure can be caught.
                        if (c.name == "DIAS_ATRASO" || c.name == "CLAVE_CLIENTE") {
                            continue;
                        }
                        c.bind(in, item);
                    }
                    // The two columns stand or fall together: if reading or binding either one
                    // throws, both become NULL, even one already set, and the customer is still
                    // inserted.
                    try {
                        in.set("DIAS_ATRASO", item.Get_Dias_atraso());
                        const std::string clave = item.Get_Clave_cliente();
                        if (clave.empty()) {
                            in.set_null("CLAVE_CLIENTE");
                        } else {
                            in.set("CLAVE_CLIENTE", clave);
                        }
                    } catch (const std::exception&) {
                        in.set_null("DIAS_ATRASO");
                        in.set_null("CLAVE_CLIENTE");
                    }
                    sql.run(in);
                }
                w.item = true;
            }
            // The customer's three kinds of policy are replaced.
            struct Kind {
                const char* table;
                const char* column;
                const char* tipo;
            };
            // Article policies come from GetCatCliArt and are keyed by article id. Line and group
            // policies share GetCatCliLinGru, where "L" or "G" is the second parameter and the key
            // is a text. An empty tipo selects the first way.
            for (const Kind k : {Kind{"KXRUTA_CLI_ARTS", "ARTICULO_ID", ""},
                                 Kind{"KXRUTA_CLI_LINEA", "LINEA_ARTICULO", "L"},
                                 Kind{"KXRUTA_CLI_GRUPO", "GRUPO_LINEA", "G"}}) {
                // Deletion and new rows belong to the same transaction as the customer, so if a
                // policy request fails, the old policies are not committed away. A customer who is
                // gone gets only the deletions and causes no further requests.
                db::Statement& del =
                    sql("DELETE FROM " + std::string(k.table) + " WHERE CLIENTE_ID = :C");
                del.set("C", id);
                sql.run(del);
                if (gone) {
                    continue;
                }
                // All three tables take the same four parameters and differ only in the key
                // column. For the lines this gives "INSERT INTO KXRUTA_CLI_LINEA (CLIENTE_ID,
                // LINEA_ARTICULO, DESCUENTO, ES_EXCLUSIVO) VALUES (:C, :K, :D, :E)".
                const std::string insert = "INSERT INTO " + std::string(k.table) +
                                           " (CLIENTE_ID, " + k.column +
                                           ", DESCUENTO, ES_EXCLUSIVO) VALUES (:C, :K, :D, :E)";
                if (std::string_view(k.tipo).empty()) {
                    XmlDocument p = record(cx, "GetCatCliArt", {std::to_string(id)});
                    for (const auto item : documents::GetCliArts(p)) {
                        // An entry without a positive article id names no article and is passed
                        // over; the text keys below are treated likewise when empty.
                        if (item.Get_Articulo_id() <= 0) {
                            continue;
                        }
                        db::Statement& in = sql(insert);
                        in.set("C", id);
                        in.set("K", item.Get_Articulo_id());
                        in.set("D", number(item.Get_Descuento()));
                        in.set("E", item.Get_Es_exclusivo());
                        sql.run(in);
                    }
                } else {
                    XmlDocument p = record(cx, "GetCatCliLinGru", {std::to_string(id), k.tipo});
                    for (const auto item : documents::GetCliLinGrus(p)) {
                        if (item.Get_GrupoLinea().empty()) {
                            continue;
                        }
                        db::Statement& in = sql(insert);
                        in.set("C", id);
                        in.set("K", item.Get_GrupoLinea());
                        in.set("D", number(item.Get_Descuento()));
                        in.set("E", item.Get_Es_exclusivo());
                        sql.run(in);
                    }
                }
            }
            return w;
        }};
}

// Consignees are matched by id. One without a document (deleted, or now the principal
// address) or whose customer is not on the device leaves it, as the first load brings only the
// consignees of the customers it brings.
IncrementalStep consignatarios() {
    return {"DIRS_CLIENTES", "GetCatDirsClientes", true,
            [](StepContext&, Writes& sql, XmlDocument& doc, std::int32_t id, std::string& label) {
                auto list = documents::GetDirsClientes(doc);
                if (list.IsEmpty()) {
                    drop(sql, "KXRUTA_DIRS_CLIENTES", "DIR_CLI_ID", id);
                    // The marker advances for a consignee that is dropped as well, here and when
                    // the customer is missing; only the count leaves it out.
                    return Written{false, id};
                }
                const auto item = list.Get_DirCliente(0);
                db::Statement& known =
                    sql("SELECT COUNT(*) FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = :C");
                known.set("C", item.Get_Cliente_id());
                known.open();
                known.fetch();
                const bool customer = known.get_int64(0).value_or(0) > 0;
                known.close();
                if (!customer) {
                    drop(sql, "KXRUTA_DIRS_CLIENTES", "DIR_CLI_ID", id);
                    return Written{false, id};
                }
                label = "Consignatario: " + item.Get_Nombre_consig() + "\r";
                // Shared by the update and the insert, which name the same ten parameters; a
                // column added to one statement has to be added to the other and here. The row's
                // key is the listed id, not a value from the document.
                auto bind = [&](db::Statement& st) {
                    st.set("DIR_CLI_ID", id);
                    st.set("CLIENTE_ID", item.Get_Cliente_id());
                    st.set("NOMBRE_CONSIG", item.Get_Nombre_consig());
                    set_or_null(st, "CALLE", item.Get_Calle());
                    set_or_null(st, "CODIGO_POSTAL", item.Get_Codigo_postal());
                    set_or_null(st, "TELEFONO1", item.Get_Telefono1());
                    set_or_null(st, "EMAIL", item.Get_Email());
                    set_or_null(st, "RFC_CURP", item.Get_Rfc_curp());
                    set_or_null(st, "VIA_EMBARQUE", item.Get_Via_embarque());
                    set_or_null(st, "CIUD_EST_PAIS", item.Get_Ciudad());
                };
                db::Statement& up = sql(
                    "UPDATE KXRUTA_DIRS_CLIENTES SET CLIENTE_ID = :CLIENTE_ID, NOMBRE_CONSIG = "
                    ":NOMBRE_CONSIG, CALLE = :CALLE, CODIGO_POSTAL = :CODIGO_POSTAL, TELEFONO1 = "
                    ":TELEFONO1, EMAIL = :EMAIL, RFC_CURP = :RFC_CURP, VIA_EMBARQUE = "
                    ":VIA_EMBARQUE, CIUD_EST_PAIS = :CIUD_EST_PAIS WHERE DIR_CLI_ID = :DIR_CLI_ID");
                bind(up);
                if (sql.run(up) == 0) {
                    db::Statement& in = sql(
                        "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, "
                        "CALLE, CODIGO_POSTAL, TELEFONO1, EMAIL, RFC_CURP, VIA_EMBARQUE, "
                        "CIUD_EST_PAIS) VALUES (:DIR_CLI_ID, :CLIENTE_ID, :NOMBRE_CONSIG, :CALLE, "
                        ":CODIGO_POSTAL, :TELEFONO1, :EMAIL, :RFC_CURP, :VIA_EMBARQUE, "
                        ":CIUD_EST_PAIS)");
                    bind(in);
                    sql.run(in);
                }
                return Written{true, id};
            }};
}

// An article and its kit rows leave the device; one that a local document still names stays,
// with the office's status.
void drop_article(Writes& sql, std::int32_t id, const std::string& estatus) {
    // The kit rows go in either case, even when the article itself stays because an order line
    // names it.
    db::Statement& kit = sql("DELETE FROM KXRUTA_JUEGOS_DET WHERE ARTICULO_ID = :ID");
    kit.set("ID", id);
    sql.run(kit);
    db::Statement& del =
        sql("DELETE FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = :ID AND NOT EXISTS (SELECT 1 FROM "
            "KXRUTA_PEDIDOS_SUB_DET S WHERE S.ARTICULO_ID = :ID)");
    del.set("ID", id);
    // No row deleted means that an order line holds the article or that the device never had it.
    // The update then stores the status in the first case and touches nothing in the second.
    if (sql.run(del) == 0) {
        db::Statement& up =
            sql("UPDATE KXRUTA_ARTICULOS SET ESTATUS = :ESTATUS WHERE ARTICULO_ID = :ID");
        up.set("ID", id);
        up.set("ESTATUS", estatus);
        sql.run(up);
    }
}

IncrementalStep articulos() {
    using Item = documents::TXMLArticuloType;
    auto t = std::make_shared<Table<Item>>();
    // The minimum sale unit and the capture's scratch units are not written (a first load
    // leaves them empty); keys, content and stock slots follow below.
    t->cols = columns_of<Item>(
        {},
        {"contenido_unidad_compra", "clave_articulo_principal", "clave_articulo_alterna", "Umv",
         "existencia_alm_1", "existencia_alm_2", "existencia_alm_3", "nombre_almacen_1",
         "nombre_almacen_2", "nombre_almacen_3"},
        {},
        {"unidad_venta", "unidad_compra", "notas_compras", "notas_ventas", "linea_articulo",
         "grupo_linea"});
    // An article without a key has none (NULL): an empty key would collide with the next one.
    for (const char* tag : {"clave_articulo_principal", "clave_articulo_alterna"}) {
        const std::string column = upper(tag);
        // The lambda keeps the bare pointer of the tag, which is sound because it points to a
        // string literal. An absent key sets nothing for the column.
        t->cols.push_back({column, [tag, column](db::Statement& st, const Item& item) {
                               const std::string v = documents::XmlNode(item).GetChildValue(tag);
                               if (!v.empty()) {
                                   st.set(column, v);
                               }
                           }});
    }
    // No content (or 0) is none, as on the first load.
    t->cols.push_back({"CONTENIDO_UNIDAD_COMPRA", [](db::Statement& st, const Item& item) {
                           const std::string v = item.Get_Contenido_unidad_compra();
                           // Emptiness is tested first, so number() does not see an empty text.
                           // "12" is stored as 12; "0" and an empty text set nothing.
                           if (!v.empty() && number(v) != 0) {
                               st.set("CONTENIDO_UNIDAD_COMPRA", number(v));
                           }
                       }});
    // A stock slot without a warehouse is empty (NULL), as on the first load.
    for (const char* k : {"1", "2", "3"}) {
        const std::string existencia = std::string("EXISTENCIA_ALM_") + k;
        const std::string almacen = std::string("NOMBRE_ALMACEN_") + k;
        // The warehouse name decides for both columns of a slot. If nombre_almacen_2 is empty,
        // neither NOMBRE_ALMACEN_2 nor EXISTENCIA_ALM_2 is set, even if the document carries a
        // stock figure for it.
        for (const std::string& column : {existencia, almacen}) {
            t->cols.push_back({column, [k, column, almacen](db::Statement& st, const Item& item) {
                                   const documents::XmlNode node(item);
                                   const std::string nombre =
                                       node.GetChildValue(std::string("nombre_almacen_") + k);
                                   if (nombre.empty()) {
                                       return;
                                   }
                                   if (column == almacen) {
                                       st.set(column, nombre);
                                   } else {
                                       st.set(column, number(node.GetChildValue(
                                                          std::string("existencia_alm_") + k)));
                                   }
                               }});
        }
    }
    // Built only now, after the nine extra columns (two keys, the content and six for the stock
    // slots) were added. Built earlier, the SQL would lack them while their binders still ran.
    t->sql = upsert_sql("KXRUTA_ARTICULOS", "ARTICULO_ID", t->cols);
    return {
        "ARTICULOS", "GetCatArticulos", true,
        [t](StepContext&, Writes& sql, XmlDocument& doc, std::int32_t listed, std::string& label) {
            auto list = documents::GetArticulos(doc);
            // Deleted at the office (no document) or no longer active: the device drops it
            // as the first load does not bring it.
            if (list.IsEmpty()) {
                // With no document there is no status to copy, so "B" is given for an article that
                // has to stay.
                drop_article(sql, listed, "B");
                return Written{};
            }
            const Item item = list.Get_Articulo(0);
            const std::int32_t id = item.Get_Articulo_id();
            // Any status but "A" takes the article off. Like a missing document it returns no
            // marker and is not counted.
            if (item.Get_Estatus() != "A") {
                drop_article(sql, id, item.Get_Estatus());
                return Written{};
            }
            label = "Artículo_id: " + std::to_string(id) +
                    "\rNombre del artículo: " + item.Get_Nombre() + "\r";
            // A key moved at the server from another article to this one.
            free_article_key(sql, false, id, item.Get_Clave_articulo_principal(), false);
            free_article_key(sql, true, id, item.Get_Clave_articulo_alterna(), false);
            // Comes after both keys were freed: written before, an article taking over the key of
            // another would collide with it.
            write_item(sql, t->sql, t->cols, item);
            if (item.Get_EsJuego() == "S" && item.Get_EsAlmacenable() == "N") {
                // The components are replaced as a whole, so one removed from the kit at the
                // office does not linger. It happens in the article's own transaction, so the kit
                // is not saved half written.
                db::Statement& del = sql("DELETE FROM KXRUTA_JUEGOS_DET WHERE ARTICULO_ID = :ID");
                del.set("ID", id);
                sql.run(del);
                for (const auto c : item.Get_Componentes()) {
                    InsertarJuegoDet(sql, c.Get_Articulo_id(), c.Get_Componente_id(),
                                     c.Get_Unidades(), c.Get_EsReemplazable(),
                                     c.Get_PermitirModifUnid());
                }
            }
            return Written{true, id};
        }};
}

// Gives an IncrementalStep the form the driver runs. Without a condition, enabled stays an empty
// function; with one, the switches are ignored, since this road takes every catalogue and only the
// program values and the agent's answer can rule one out.
CatalogueStep wrap(
    IncrementalStep step, std::string label, std::string failure,
    std::function<bool(const client::ProgramValues&, const AgentAnswer&)> when = {}) {
    CatalogueStep c;
    c.code = step.code;
    c.summary_label = std::move(label);
    c.failure_sentence = std::move(failure);
    c.reset_sentence = "Error al inicializar último registro sincronizado.";
    if (when) {
        c.enabled = [when](const StepSwitches&, const client::ProgramValues& v,
                           const AgentAnswer& a) { return when(v, a); };
    }
    // The step is moved into the lambda, so its code has to be copied before this line.
    c.run = [step = std::move(step)](StepContext& cx) { return run_incremental(cx, step); };
    return c;
}

}  // namespace

// The order of the list is the order of the run. Two of the conditions read the program's settings
// and one the handshake's answer; the other steps have none.
std::vector<CatalogueStep> incremental_steps() {
    std::vector<CatalogueStep> steps;
    // Cities are fetched only where the settings allow registering new customers.
    steps.push_back(wrap(ciudades(),
                         "Ciudades: ", "Ocurrió un error al sincronizar el catálogo de ciudades.",
                         [](const client::ProgramValues& v, const AgentAnswer&) {
                             return v.settings.allows_new_customer();
                         }));
    steps.push_back(wrap(motivos(), "Motivos de visitas inefectivas:",
                         "Ocurrió un error al sincronizar el catálogo de Motivos de visitas "
                         "inefectivas."));
    steps.push_back(wrap(
        small<documents::TXMLFormaCobroType, documents::TXMLFormasCobroType>(
            "FORMAS_COBRO", "GetCatFormaCobro", "KXRUTA_FORMAS_COBRO", "FORMA_COBRO_ID",
            {{"forma_cobro_id", "FORMA_COBRO_ID"}},
            "Forma de cobro: ", [](XmlDocument& d) { return documents::GetFormasCobro(d); }),
        "Formas de cobro: ", "Ocurrió un error al actualizar el catálogo de Formas de cobro."));
    steps.push_back(
        wrap(clientes(), "Clientes: ", "Ocurrió un error al actualizar el catálogo de Clientes."));
    // Must follow the customers: a consignee whose customer is not on the device is dropped, so
    // running it earlier would lose the consignees of customers about to arrive.
    steps.push_back(wrap(consignatarios(), "Consignatarios: ",
                         "Ocurrió un error al actualizar el catálogo de consignatarios."));
    steps.push_back(wrap(
        articulos(), "Artículos: ", "Ocurrió un error al actualizar el catálogo de Artículos."));
    // Bank accounts are taken only when the agent's answer has ActivarDepositos "S".
    steps.push_back(wrap(
        small<documents::TXMLCuentaBancariaType, documents::TXMLCuentasBancariasType>(
            "CUENTAS_BANCARIAS", "GetCuentasBan", "KXRUTA_CUENTAS_BANCARIAS", "CUENTA_BAN_ID", {},
            "Cuenta bancaria: ", [](XmlDocument& d) { return documents::GetCuentasBancarias(d); }),
        "Cuentas bancarias: ", "Ocurrió un error al actualizar el catálogo de cuentas bancarias.",
        [](const client::ProgramValues&, const AgentAnswer& a) { return a.deposits_enabled(); }));
    // The tags listed here are in capitals because this document spells them so; upper() leaves
    // them unchanged, so each tag is also its column name. When empty they are written as NULL.
    steps.push_back(wrap(
        small<documents::TXMLALMACENType, documents::TXMLALMACENESType>(
            "ALMACENES", "GetAlmacen", "KXRUTA_ALMACENES", "ALMACEN_ID", {},
            "Almacén: ", [](XmlDocument& d) { return documents::GetALMACENES(d); },
            {"CALLE", "NOMBRE_CALLE", "NUM_EXTERIOR", "NUM_INTERIOR", "COLONIA", "POBLACION",
             "REFERENCIA", "CODIGO_POSTAL", "TELEFONO1", "TELEFONO2", "CIUDAD", "ESTADO", "PAIS"}),
        "Almacenes: ", "Ocurrió un error al actualizar el catálogo de almacenes.",
        [](const client::ProgramValues& v, const AgentAnswer&) {
            return v.settings.synchronises_warehouses();
        }));
    return steps;
}

}  // namespace velmor::sync
