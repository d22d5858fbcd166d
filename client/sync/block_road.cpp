/*
 * Loads server catalogues into local tables in blocks, resuming after the last key that was
 * registered. walk_block_road drives it: it probes the largest key, lets a producer fetch and
 * parse blocks, and writes each one in its own transaction before registering its last key as the
 * marker. A BlockMember supplies what differs between catalogues: request methods, key names,
 * error texts and the function that writes the rows. The StepContext is shared throughout and
 * carries the connection, the transaction, the marker and the error texts back to the caller.
 * Writers get their statements from one Writes object, which keeps them prepared from block to
 * block.
 */
#include "client/sync/block_road.h"

#include "client/sync/pipeline.h"
#include "client/sync/uploads_common.h"

namespace velmor::sync {
namespace {

using documents::XmlDocument;
using documents::XmlNode;

// Ends in a carriage return because the marker store's own error text is appended to it.
constexpr std::string_view kMarkerWriteFailed =
    "Error al registrar último registro sincronizado.\r";

// The request's parameters: agent key, the member's own, the marker id, the rest.
std::vector<std::string> facet_params(const StepContext& cx, const FacetRequest& f,
                                      std::int64_t from) {
    // With before {"A"}, after {"B"} and from 100 the list is section, "A", "100", "B"; with
    // without_id set, the "100" drops out and "B" moves up one place.
    std::vector<std::string> params{cx.section};
    params.insert(params.end(), f.before.begin(), f.before.end());
    if (!f.without_id) {
        params.push_back(std::to_string(from));
    }
    params.insert(params.end(), f.after.begin(), f.after.end());
    return params;
}

// Fetches and parses every packet of the block after `from`; on a failed request the block
// carries the request-failure text and no packet.
FetchedBlock fetch_block(StepContext& cx, const BlockMember& m, std::int64_t from) {
    // Errors are not thrown to the producer but stored in the block, so they reach the writing
    // side in order, after the blocks fetched earlier.
    FetchedBlock block;
    for (const FacetRequest& f : m.facets) {
        try {
            const PostResult r = cx.link.EnviarPost(f.method, facet_params(cx, f, from));
            if (!r.ok) {
                // Thrown so that a refused request and an unparsable reply share the one handler
                // below.
                throw std::runtime_error(r.error);
            }
            if (f.may_decline && r.text == "0") {
                // The empty entry keeps packets lined up with facets, so a writer can still find a
                // packet by its facet's position.
                block.packets.emplace_back(std::nullopt);
                continue;
            }
            block.packets.emplace_back(XmlDocument(r.text));
        } catch (const std::exception& e) {
            // A block is complete or carries nothing: packets already fetched for earlier facets
            // are dropped when a later one fails.
            block.packets.clear();
            block.failure = f.failure + e.what();
            return block;
        }
    }
    // The first facet must deliver a packet, so may_decline belongs on later facets only. last_key
    // is the key of the last row read, not a maximum; the server has to send rows in ascending key
    // order for the marker to cover the whole block.
    try {
        for (XmlNode row : packet_rows(*block.packets.front())) {
            ++block.rows;
            block.last_key = row.GetAttributeInt(m.general_key);
        }
    } catch (const std::exception& e) {
        // A general packet whose rows cannot be read is reported under the first facet's failure
        // text, as if its request had failed.
        block.packets.clear();
        block.failure = m.facets.front().failure + e.what();
    }
    return block;
}

}  // namespace

// Looks the statement up by its full SQL text and prepares it on first use. References stay valid
// while others are added, because a std::map does not move its nodes, so a caller can hold an
// update and an insert together. Asking again for the same text returns the same statement with
// its parameters cleared, which wipes values bound through an earlier reference.
db::Statement& Writes::operator()(std::string_view sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        it = statements_.emplace(std::string(sql), db::Statement(transaction_, sql)).first;
    }
    it->second.clear_params();
    return it->second;
}

// Callers read a result of 0 as "no such row" and go on to insert.
std::uint64_t Writes::run(db::Statement& st) {
    st.execute();
    return st.affected_rows();
}

// The comparison is exact: "SIN VALOR" gives NULL, while an empty text or "sin valor" is stored as
// it stands.
void set_or_null(db::Statement& st, std::string_view name, const std::string& value) {
    if (value == kSinValor) {
        st.set_null(name);
    } else {
        st.set(name, value);
    }
}

void set_decimal(db::Statement& st, std::string_view name, const XmlNode& row,
                 std::string_view attribute) {
    const std::string value = row.GetAttribute(attribute);
    // An empty attribute must not reach the number reader; NULL also keeps "no value" apart from a
    // real 0.
    if (value.empty()) {
        st.set_null(name);
    } else {
        st.set(name, documents::read_float(value));
    }
}

// Calls within 100 ms of the last one shown are dropped, not queued. With calls at 0, 40, 90 and
// 120 ms after a refresh, only the last changes the line, so the counts on screen jump.
void StatusLine::show(int count, std::string_view name) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) {
        return;
    }
    last_ = now;
    progress_.status(std::to_string(count) + " - " + std::string(name));
}

// Takes the ROW elements of the ROWDATA element directly under the root; other children are not
// part of the result.
documents::XmlNodeCollection packet_rows(const XmlDocument& doc) {
    return documents::XmlNodeCollection(doc.document_element().child("ROWDATA"), "ROW");
}

std::string failure_lines(std::string_view message) {
    // The hints alone: their text ends with the message itself.
    std::string hints = network_failure_text(message);
    // Cuts the message off the end so that it can be put back after a space. Hints of "Check the
    // cable.\rtimeout" with the message "timeout" shrink to "Check the cable.\r". The message has
    // to be the exact tail of that text, or the cut falls in the wrong place.
    hints.resize(hints.size() - message.size());
    return hints + " " + std::string(message) + "\r";
}

// Reports failures in two ways. A failed request or an unparsable reply is shown at once through
// the prompt and leaves cx.error alone; a reply that parses but has the wrong root or an
// unreadable key goes into cx.error with the heading and detail. In both cases the caller adds its
// own sentence.
bool probe_largest(StepContext& cx, const std::string& method,
                   const std::vector<std::string>& params, const std::string& key,
                   const std::string& failure, const std::string& heading,
                   const std::string& detail, std::int64_t& largest) {
    largest = 0;
    std::optional<XmlDocument> reply;
    try {
        const PostResult r = cx.link.EnviarPost(method, params);
        if (!r.ok) {
            throw std::runtime_error(r.error);
        }
        reply.emplace(r.text);
    } catch (const std::exception& e) {
        cx.prompt->message(failure + e.what());
        return false;
    }
    try {
        // A well-formed reply with another root element is not a data packet; without this check
        // it could pass for an empty catalogue.
        if (reply->document_element().name() != std::string_view("DATAPACKET")) {
            throw documents::DocumentError(std::string(documents::kInterfaceNotSupported));
        }
        // An empty catalogue answers one row without the key: 0.
        for (XmlNode row : packet_rows(*reply)) {
            const std::string value = row.GetAttribute(key);
            // Each row overwrites the previous one, so the last row decides: keys 10, 20 and 35
            // give 35, and no rows leave the 0 set at the start.
            largest = value.empty() ? 0 : documents::read_int(value);
        }
        return true;
    } catch (const std::exception& e) {
        cx.error = heading + detail + "\r" + failure_lines(e.what());
        return false;
    }
}

namespace {

// What a road that starts afresh empties, in its first block's transaction, by marker code.
// Customers registered here and not uploaded yet survive the first load.
constexpr std::pair<std::string_view, std::string_view> kEmptiedOnFreshStart[] = {
    {"FORMAS_COBRO", "DELETE FROM KXRUTA_FORMAS_COBRO"},
    {"CUENTAS_BANCARIAS", "DELETE FROM KXRUTA_CUENTAS_BANCARIAS"},
    {"ALMACENES", "DELETE FROM KXRUTA_ALMACENES"},
    {"CLIENTES", "DELETE FROM KXRUTA_CLIENTES WHERE ES_NUEVO IS DISTINCT FROM 'S'"},
};

// Does nothing for a code missing from the table; those catalogues keep their local rows and are
// updated in place. In the customer statement, IS DISTINCT FROM also matches a NULL ES_NUEVO,
// which a plain <> would skip, so unmarked customers are removed too.
void empty_on_fresh_start(Writes& sql, std::string_view code) {
    for (const auto& [emptied, statement] : kEmptiedOnFreshStart) {
        if (emptied == code) {
            sql.run(sql(statement));
        }
    }
}

}  // namespace

bool starts_afresh(const StepContext& cx, std::string_view code) {
    // A marker left by another catalogue says nothing about this one, and its id must not be used
    // as a starting point here.
    return cx.marker.catalogo != code || cx.marker.id == 0;
}

bool walk_block_road(StepContext& cx, const BlockMember& m) {
    std::int64_t largest = 0;
    bool probed = false;
    {
        // The inner scope ends the waiting time right after the probe, so the hook below is not
        // counted as waiting.
        const TimedScope waiting(cx.times, &RunTimes::waiting);
        probed = probe_largest(cx, m.probe_method, {cx.section}, m.probe_key, m.probe_failure,
                               m.probe_heading, m.probe_detail, largest);
    }
    if (!probed) {
        cx.sentence = m.largest_sentence;
        return false;
    }
    // Nothing is added to the context when the hook fails, so the hook has to leave its own error
    // texts.
    if (m.before_blocks && !m.before_blocks(cx)) {
        return false;
    }
    const std::int64_t start = starts_afresh(cx, m.code) ? 0 : cx.marker.id;
    // With a marker of 250 and a largest key of 250 nothing is left to fetch; an empty catalogue,
    // where both are 0, also leaves here, before a block is requested.
    if (start >= largest) {
        return true;
    }
    // The next block is fetched while this one is written: its id is the last key of the
    // general packet in hand. The road ends at the largest id, or at a block that does not move.
    Pipeline<FetchedBlock> blocks([&cx, &m, start, largest](const auto& push) {
        std::int64_t from = start;
        // For a largest key of 250 and blocks ending at 100, 200 and 250, the requests go out with
        // 0, 100 and 200, and the loop ends once from reaches 250.
        while (from < largest) {
            FetchedBlock block = fetch_block(cx, m, from);
            // Worked out before the block is moved away, since its failure text cannot be relied
            // on afterwards. A last key that does not pass from would make the next request repeat
            // this one without end.
            const bool stop = !block.failure.empty() || block.rows == 0 || block.last_key <= from;
            from = block.last_key;
            // The stopping block is still pushed, so that the consumer sees its failure text. A
            // false from push ends the fetching as well.
            if (!push(std::move(block)) || stop) {
                return;
            }
        }
    });
    StatusLine status(cx.progress);
    // The statements are prepared once for the road; each block has its own transaction.
    Writes sql(cx.transaction);
    int number = 0;
    std::int64_t from = start;
    // Time spent here is the wait for the producer. The writing timer starts inside the loop body
    // and ends with it, so the two do not overlap.
    auto next = [&] {
        const TimedScope waiting(cx.times, &RunTimes::waiting);
        return blocks.next();
    };
    while (std::optional<FetchedBlock> block = next()) {
        const TimedScope writing(cx.times, &RunTimes::writing);
        ++number;
        // Shown through the prompt because the failure text is already complete; cx.sentence then
        // names the block by its number in this run, counted from 1.
        if (!block->failure.empty()) {
            cx.prompt->message(block->failure);
            cx.sentence = m.block_sentence(number);
            return false;
        }
        // The same test as in the producer: an empty or repeated block ends the road as a success,
        // with nothing written and no marker registered.
        if (block->rows == 0 || block->last_key <= from) {
            break;
        }
        BlockContext bc{cx, sql, *block, number, from, status, {}};
        try {
            detail::restart(cx.transaction);
            // Emptying happens in the same transaction as the first rows, so the old contents go
            // only if the new block is committed with them. A resumed road has a start above 0 and
            // skips this, which keeps the blocks loaded earlier.
            if (number == 1 && start == 0) {
                empty_on_fresh_start(sql, m.code);
            }
            m.write(bc);
            // The commit has to come before the marker: a marker ahead of the data would make the
            // next run skip rows that were not stored.
            detail::commit(cx.transaction);
        } catch (const std::exception& e) {
            // The stage line appears only if the writer had named one before it threw.
            cx.error =
                m.heading + (bc.stage.empty() ? "" : bc.stage + "\r") + failure_lines(e.what());
            cx.sentence = m.block_sentence(number);
            return false;
        }
        std::string error;
        // If this fails, the block's rows are already committed but the marker still names the
        // previous block. The next run fetches the block again, and the writers here match rows by
        // key, so it updates them instead of adding copies.
        if (!cx.markers.Registrar(Road::Blocks, m.code, cx.section, block->last_key, 0, error)) {
            cx.error = std::string(kMarkerWriteFailed) + error;
            cx.sentence = m.block_sentence(number);
            return false;
        }
        from = block->last_key;
    }
    return true;
}

namespace {

// A member whose texts follow the common pattern.
BlockMember member(std::string code, std::string probe, std::string key, std::string what_probe,
                   std::string what_heading, std::string what_detail, std::string largest,
                   std::function<std::string(int)> sentence, std::string heading) {
    // Fills in texts and key names; facets and write are left to the caller. before_blocks stays
    // empty unless set, and the road then skips the hook.
    BlockMember m;
    m.code = std::move(code);
    m.probe_method = std::move(probe);
    // The key is copied here and moved on the next line; in the other order general_key would
    // receive a moved-from string. One name serves both, as the probe and the general packet use
    // the same attribute.
    m.general_key = key;
    m.probe_key = std::move(key);
    m.probe_failure = "Ocurrió un error al solicitar último id de " + what_probe + ".\rError: ";
    m.probe_heading = "Error al buscar id " + what_heading + ". \r";
    m.probe_detail = "Error al buscar ID de " + what_detail + ".";
    m.largest_sentence = std::move(largest);
    m.block_sentence = std::move(sentence);
    m.heading = std::move(heading);
    return m;
}

std::function<std::string(int)> numbered(std::string verb, std::string catalogue) {
    // Captures by value because the function outlives this call. numbered("sincronizar",
    // "ciudades") called with 2 gives "Ocurrió un error al sincronizar el bloque 2 del catálogo de
    // ciudades."
    return [verb, catalogue](int n) {
        return "Ocurrió un error al " + verb + " el bloque " + std::to_string(n) +
               " del catálogo de " + catalogue + ".";
    };
}

// Updates each row of the general packet by key and inserts it when the update touched nothing.
// One bind function fills both statements, so both must use the same parameter names. The name
// attribute serves only the status line.
template <class Bind>
void upsert_rows(BlockContext& b, std::string_view update, std::string_view insert,
                 std::string_view name_attribute, Bind&& bind) {
    int k = 0;
    for (XmlNode row : packet_rows(*b.block.packets.front())) {
        db::Statement& up = b.sql(update);
        bind(up, row);
        // For key 7 not yet stored, the update touches 0 rows and the insert follows; on a
        // repeated block it touches the row and no insert is made.
        if (b.sql.run(up) == 0) {
            db::Statement& in = b.sql(insert);
            bind(in, row);
            b.sql.run(in);
        }
        // Counts rows handled, updated and inserted alike, over all blocks of the step, while k
        // starts again at 1 in each block.
        ++b.step.count;
        b.status.show(++k, row.GetAttribute(name_attribute));
    }
}

}  // namespace

BlockMember ciudades_member() {
    BlockMember m =
        member("CIUDADES", "BuscarUltCiudad", "CIUDAD_ID", "ciudad", "de ciudad", "ciudad",
               "Ocurrió un error al buscar id de ciudad.", numbered("sincronizar", "ciudades"),
               "Error al sincronizar ciudades: \r");
    m.facets = {
        {"GetCCiudades", {}, {}, "Ocurrió un error al solicitar catálogo de ciudades.\rError: "}};
    m.write = [](BlockContext& b) {
        upsert_rows(
            b,
            "UPDATE KXRUTA_CIUDADES SET ESTADO_ID = :ESTADO_ID, PAIS_ID = :PAIS_ID, CIUDAD = "
            ":CIUDAD, ESTADO = :ESTADO, PAIS = :PAIS WHERE CIUDAD_ID = :CIUDAD_ID",
            "INSERT INTO KXRUTA_CIUDADES (CIUDAD_ID, ESTADO_ID, PAIS_ID, CIUDAD, ESTADO, PAIS) "
            "VALUES (:CIUDAD_ID, :ESTADO_ID, :PAIS_ID, :CIUDAD, :ESTADO, :PAIS)",
            "CIUDAD", [](db::Statement& st, const XmlNode& r) {
                // Bound on both statements, but the update uses it only in its WHERE clause, so
                // the key itself is not rewritten.
                st.set("CIUDAD_ID", r.GetAttributeInt("CIUDAD_ID"));
                st.set("ESTADO_ID", r.GetAttributeInt("ESTADO_ID"));
                st.set("PAIS_ID", r.GetAttributeInt("PAIS_ID"));
                st.set("CIUDAD", r.GetAttribute("CIUDAD"));
                st.set("ESTADO", r.GetAttribute("ESTADO"));
                st.set("PAIS", r.GetAttribute("PAIS"));
            });
    };
    return m;
}

BlockMember motivos_member() {
    BlockMember m = member("MOTIVOS", "BuscarUltMotivo", "MOTIVO_INEFECTIVA_ID", "motivos",
                           "de motivo", "motivo", "Ocurrió un error al buscar id de motivo.",
                           numbered("sincronizar", "Motivos de visitas inefectivas"),
                           "Error al sincronizar motivos inefectivas: \r");
    m.facets = {{"GetCMotivos",
                 {},
                 {},
                 "Ocurrió un error al solicitar catálogo de motivos inefectivas.\rError: "}};
    m.write = [](BlockContext& b) {
        upsert_rows(b,
                    "UPDATE KXRUTA_MOTIVOS_INEFECTIVAS SET MOTIVO = :MOTIVO, TIPO = :TIPO WHERE "
                    "MOTIVO_INEFECTIVA_ID = :ID",
                    "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) "
                    "VALUES (:ID, :MOTIVO, :TIPO)",
                    "MOTIVO", [](db::Statement& st, const XmlNode& r) {
                        // The parameter is the short :ID while the packet names the key in full;
                        // the two names are tied together only here.
                        st.set("ID", r.GetAttributeInt("MOTIVO_INEFECTIVA_ID"));
                        st.set("MOTIVO", r.GetAttribute("MOTIVO"));
                        st.set("TIPO", r.GetAttribute("TIPO"));
                    });
    };
    return m;
}

BlockMember formas_cobro_member() {
    BlockMember m = member(
        "FORMAS_COBRO", "BuscarUltFormaCobro", "FORMA_COBRO_CC_ID", "forma de cobro",
        "de formas de cobro", "forma de cobro", "Ocurrió un error al buscar id de forma de cobro.",
        numbered("actualizar", "Formas de cobro"), "Error al sincronizar formas de cobro: \r");
    m.facets = {{"GetCFormasCobro",
                 {},
                 {},
                 "Ocurrió un error al solicitar catálogo de formas de cobro.\rError: "}};
    m.write = [](BlockContext& b) {
        upsert_rows(b,
                    "UPDATE KXRUTA_FORMAS_COBRO SET NOMBRE = :NOMBRE, MONEDA_ID = :MONEDA_ID, "
                    "MANEJO_REFER = :MANEJO_REFER, REFER_OBLIGATORIA = :REFER_OBLIGATORIA "
                    "WHERE FORMA_COBRO_ID = :ID",
                    "INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE, MONEDA_ID, "
                    "MANEJO_REFER, REFER_OBLIGATORIA) VALUES (:ID, :NOMBRE, :MONEDA_ID, "
                    ":MANEJO_REFER, :REFER_OBLIGATORIA)",
                    "NOMBRE", [](db::Statement& st, const XmlNode& r) {
                        // The server's FORMA_COBRO_CC_ID is stored as the local FORMA_COBRO_ID, so
                        // the probe and the general packet use the longer name and the SQL the
                        // shorter one.
                        st.set("ID", r.GetAttributeInt("FORMA_COBRO_CC_ID"));
                        st.set("NOMBRE", r.GetAttribute("NOMBRE"));
                        st.set("MONEDA_ID", r.GetAttributeInt("MONEDA_ID"));
                        st.set("MANEJO_REFER", r.GetAttribute("MANEJO_REFER"));
                        st.set("REFER_OBLIGATORIA", r.GetAttribute("REFER_OBLIGATORIA"));
                    });
    };
    return m;
}

BlockMember cuentas_bancarias_member() {
    BlockMember m = member("CUENTAS_BANCARIAS", "BuscarUltCuentaBan", "CUENTA_BAN_ID",
                           "cuenta bancaria", "de cuenta bancaria", "cuenta bancaria",
                           "Ocurrió un error al buscar id de cuenta bancaria.",
                           numbered("actualizar", "cuentas bancarias"),
                           "Error al sincronizar cuentas bancarias: \r");
    // The marker id travels like every other block's, so the road ends after the last account.
    m.facets = {{"GetCCuentasBan",
                 {},
                 {},
                 "Ocurrió un error al solicitar catálogo de cuentas bancarias.\rError: "}};
    m.write = [](BlockContext& b) {
        upsert_rows(b,
                    "UPDATE KXRUTA_CUENTAS_BANCARIAS SET NOMBRE = :NOMBRE WHERE CUENTA_BAN_ID = "
                    ":ID",
                    "INSERT INTO KXRUTA_CUENTAS_BANCARIAS (CUENTA_BAN_ID, NOMBRE) VALUES (:ID, "
                    ":NOMBRE)",
                    "NOMBRE", [](db::Statement& st, const XmlNode& r) {
                        // The key goes into the WHERE clause of the update and the first column of
                        // the insert; the name is the one other column kept.
                        st.set("ID", r.GetAttributeInt("CUENTA_BAN_ID"));
                        st.set("NOMBRE", r.GetAttribute("NOMBRE"));
                    });
    };
    return m;
}

BlockMember almacenes_member() {
    BlockMember m =
        member("ALMACENES", "BuscarUltAlmacen", "ALMACEN_ID", "almacenes", "de almacenes",
               "almacenes", "Ocurrió un error al buscar id de almacén.",
               numbered("actualizar", "almacenes"), "Error al sincronizar almacenes: \r");
    m.facets = {
        {"GetCAlmacenes", {}, {}, "Ocurrió un error al solicitar catálogo de almacenes.\rError: "}};
    m.write = [](BlockContext& b) {
        upsert_rows(
            b,
            "UPDATE KXRUTA_ALMACENES SET NOMBRE = :NOMBRE, NOMBRE_ABREV = :NOMBRE_ABREV, ES_PPAL "
            "= :ES_PPAL, ES_PREDET = :ES_PREDET, CALLE = :CALLE, NOMBRE_CALLE = :NOMBRE_CALLE, "
            "NUM_EXTERIOR = :NUM_EXTERIOR, NUM_INTERIOR = :NUM_INTERIOR, COLONIA = :COLONIA, "
            "POBLACION = :POBLACION, REFERENCIA = :REFERENCIA, CIUDAD_ID = :CIUDAD_ID, "
            "CODIGO_POSTAL = :CODIGO_POSTAL, TELEFONO1 = :TELEFONO1, TELEFONO2 = :TELEFONO2, "
            "CIUDAD = :CIUDAD, ESTADO = :ESTADO, PAIS = :PAIS WHERE ALMACEN_ID = :ALMACEN_ID",
            "INSERT INTO KXRUTA_ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PPAL, ES_PREDET, "
            "CALLE, NOMBRE_CALLE, NUM_EXTERIOR, NUM_INTERIOR, COLONIA, POBLACION, REFERENCIA, "
            "CIUDAD_ID, CODIGO_POSTAL, TELEFONO1, TELEFONO2, CIUDAD, ESTADO, PAIS) VALUES "
            "(:ALMACEN_ID, :NOMBRE, :NOMBRE_ABREV, :ES_PPAL, :ES_PREDET, :CALLE, :NOMBRE_CALLE, "
            ":NUM_EXTERIOR, :NUM_INTERIOR, :COLONIA, :POBLACION, :REFERENCIA, :CIUDAD_ID, "
            ":CODIGO_POSTAL, :TELEFONO1, :TELEFONO2, :CIUDAD, :ESTADO, :PAIS)",
            "NOMBRE", [](db::Statement& st, const XmlNode& r) {
                st.set("ALMACEN_ID", r.GetAttributeInt("ALMACEN_ID"));
                st.set("CIUDAD_ID", r.GetAttributeInt("CIUDAD_ID"));
                // Parameters and attributes share their names, so one list serves both. These four
                // texts are stored as received, even if one reads "SIN VALOR".
                for (const char* c : {"NOMBRE", "NOMBRE_ABREV", "ES_PPAL", "ES_PREDET"}) {
                    st.set(c, r.GetAttribute(c));
                }
                for (const char* c : {"CALLE", "NOMBRE_CALLE", "NUM_EXTERIOR", "NUM_INTERIOR",
                                      "COLONIA", "POBLACION", "REFERENCIA", "CODIGO_POSTAL",
                                      "TELEFONO1", "TELEFONO2", "CIUDAD", "ESTADO", "PAIS"}) {
                    // Address parts the server marks "SIN VALOR" become NULL, so the marker text
                    // does not end up in a stored address.
                    set_or_null(st, c, r.GetAttribute(c));
                }
            });
    };
    return m;
}

BlockMember consignatarios_member() {
    BlockMember m = member(
        "DIRS_CLIENTES", "BuscarUltDirCliente", "DIR_CLI_ID", "consignatario de clientes",
        "consignatario de cliente", "cliente", "Ocurrió un error al buscar id de consignatario.",
        [](int) {
            // The number is ignored, so the sentence is the same whichever block failed.
            return std::string("Ocurrió un error al actualizar catálogo de consignatarios.");
        },
        "Error al sincronizar consignatarios de clientes: \r");
    m.facets = {{"GetDirsClientes",
                 {},
                 {},
                 "Ocurrió un error al solicitar otras direcciones de clientes.\rError: "}};
    // Matched by id: an address renamed at the server is updated, not added a second time.
    m.write = [](BlockContext& b) {
        // Set before the first statement so that an error from any of them carries this line under
        // the heading.
        b.stage = "Error al actualizar otras direcciones de clientes.";
        int k = 0;
        for (XmlNode r : packet_rows(*b.block.packets.front())) {
            const std::int32_t cliente = r.GetAttributeInt("CLIENTE_ID");
            const std::int32_t id = r.GetAttributeInt("DIR_CLI_ID");
            // An address whose customer is not stored locally is skipped, yet its key still counts
            // towards the block's last key. The marker moves past it and later blocks do not bring
            // it again, so customers have to be loaded before this road runs.
            db::Statement& known =
                b.sql("SELECT COUNT(*) FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID");
            known.set("CLIENTE_ID", cliente);
            known.open();
            known.fetch();
            const bool customer = known.get_int64(0).value_or(0) > 0;
            // Closed before the skip below, since the next row opens this same statement again.
            known.close();
            if (!customer) {
                continue;
            }
            // Shared by the update and the insert, which take the same ten parameters.
            auto bind = [&](db::Statement& st) {
                st.set("DIR_CLI_ID", id);
                st.set("CLIENTE_ID", cliente);
                st.set("NOMBRE_CONSIG", r.GetAttribute("NOMBRE_CONSIG"));
                set_or_null(st, "CALLE", r.GetAttribute("CALLE"));
                set_or_null(st, "CODIGO_POSTAL", r.GetAttribute("CODIGO_POSTAL"));
                set_or_null(st, "TELEFONO1", r.GetAttribute("TELEFONO1"));
                set_or_null(st, "EMAIL", r.GetAttribute("EMAIL"));
                set_or_null(st, "RFC_CURP", r.GetAttribute("RFC_CURP"));
                set_or_null(st, "VIA_EMBARQUE", r.GetAttribute("VIA_EMBARQUE"));
                // The one renamed field: the packet's CIUDAD goes into the local CIUD_EST_PAIS
                // column.
                set_or_null(st, "CIUD_EST_PAIS", r.GetAttribute("CIUDAD"));
            };
            db::Statement& up = b.sql(
                "UPDATE KXRUTA_DIRS_CLIENTES SET CLIENTE_ID = :CLIENTE_ID, NOMBRE_CONSIG = "
                ":NOMBRE_CONSIG, CALLE = :CALLE, CODIGO_POSTAL = :CODIGO_POSTAL, TELEFONO1 = "
                ":TELEFONO1, EMAIL = :EMAIL, RFC_CURP = :RFC_CURP, VIA_EMBARQUE = :VIA_EMBARQUE, "
                "CIUD_EST_PAIS = :CIUD_EST_PAIS WHERE DIR_CLI_ID = :DIR_CLI_ID");
            bind(up);
            // Three attempts in order: by server id, by customer and name, then an insert. If the
            // server sends id 40 and the same customer and name is stored under 900, the first
            // update touches 0 rows, the second turns 900 into 40, and the first then runs again
            // to fill in the remaining fields. Inserting straight away would leave the address
            // stored twice.
            if (b.sql.run(up) == 0) {
                // A local address of that customer and name under another id (an upload's
                // copy) takes the server's id.
                db::Statement& moved = b.sql(
                    "UPDATE KXRUTA_DIRS_CLIENTES SET DIR_CLI_ID = :DIR_CLI_ID WHERE CLIENTE_ID "
                    "= :CLIENTE_ID AND NOMBRE_CONSIG = :NOMBRE_CONSIG");
                moved.set("DIR_CLI_ID", id);
                moved.set("CLIENTE_ID", cliente);
                moved.set("NOMBRE_CONSIG", r.GetAttribute("NOMBRE_CONSIG"));
                if (b.sql.run(moved) == 0) {
                    db::Statement& in = b.sql(
                        "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, "
                        "NOMBRE_CONSIG, CALLE, CODIGO_POSTAL, TELEFONO1, EMAIL, RFC_CURP, "
                        "VIA_EMBARQUE, CIUD_EST_PAIS) VALUES (:DIR_CLI_ID, :CLIENTE_ID, "
                        ":NOMBRE_CONSIG, :CALLE, :CODIGO_POSTAL, :TELEFONO1, :EMAIL, :RFC_CURP, "
                        ":VIA_EMBARQUE, :CIUD_EST_PAIS)");
                    bind(in);
                    b.sql.run(in);
                    // Only an address that is new here adds to the step's count, unlike
                    // upsert_rows, which counts updates too.
                    ++b.step.count;
                } else {
                    // The values bound earlier are still in place because this statement was not
                    // requested from b.sql again, which would have cleared them.
                    b.sql.run(up);
                }
            }
            b.status.show(++k, r.GetAttribute("NOMBRE_CONSIG"));
        }
    };
    return m;
}

}  // namespace velmor::sync
