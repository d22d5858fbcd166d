/*
 * Prepares a throwaway device, runs the synchronisation driver on it and lets a test read the
 * result back. A run writes the settings file into the database's folder, loads it again as the
 * program's values and builds a SyncDriver over the caller's transport; the catalogue roads are
 * added only for a full run. The same folder holds the file of past synchronisations, so runs on
 * one LocalDatabase share their state. For tests without a server, FakeTransport records each
 * request and answers from a script, and the reply builders supply typical XML for it.
 */
#include "client/sync/tests/sync_support.h"

#include "client/sync/catalogue_roads.h"
#include "platform/ini/ini.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"
#include "platform/text/dates.h"
#include "sql/demo_data.h"

namespace velmor::sync::testing {

LocalDatabase::LocalDatabase() : local_(testkit::temp_local_database({.tag = "sync"})) {}

// Each call is a transaction of its own, committed before it returns, so that the driver or a
// later scalar() finds the change.
void LocalDatabase::execute(const std::string& sql) {
    db::Transaction tr(db());
    tr.execute(sql);
    tr.commit();
}

std::optional<std::string> LocalDatabase::scalar(const std::string& sql) {
    db::Transaction tr(db());
    db::Statement st(tr, sql);
    st.open();
    return st.fetch() ? st.get_text(0) : std::nullopt;
}

// Meant for a query whose first column is a whole number. No row and NULL count as 0, while text
// that does not begin with a number makes stoll throw.
std::int64_t LocalDatabase::count(const std::string& sql) {
    return std::stoll(scalar(sql).value_or("0"));
}

void write_settings(const std::filesystem::path& file, const std::string& ip_servidor,
                    const std::map<std::string, std::string>& keys) {
    // Starts from an empty IniFile and not from the one on disk, so keys of an earlier run are not
    // carried over.
    ini::IniFile f;
    f.set("CONEXION", "IPservidor", ip_servidor);
    for (const auto& [k, v] : keys) {
        f.set("CONEXION", k, v);
    }
    f.save(file);
}

// The settings file must have been written already: value() throws when there is nothing to take,
// which ends the test early instead of running with defaults.
client::ProgramValues demo_device_values(const std::filesystem::path& settings_file) {
    client::ProgramValues values;
    values.settings = client::load_settings(settings_file).value();
    values.NoSerie = std::string(erp::kDemoSerial);
    values.FechaOperacion = text::now_local();
    return values;
}

SyncDriver loopback_driver(LocalDatabase& local, Transport& wire, int port,
                           const std::map<std::string, std::string>& keys, Prompt& prompt,
                           Progress& progress, ProgramHooks& hooks) {
    const auto ini = local.folder() / "Conexion.ini";
    // Has to come before demo_device_values in the next statement, which reads this file back. The
    // port is part of the address because each test server or peer has its own.
    write_settings(ini, "http://127.0.0.1:" + std::to_string(port) + "/", keys);
    return SyncDriver(wire, local.db(), demo_device_values(ini), ini,
                      local.folder() / "Sincronizaciones.ini", prompt, progress, hooks);
}

RunResult run_catalogue_roads(LocalDatabase& local, Transport& wire, int port, Period period,
                              const std::map<std::string, std::string>& keys, Prompt& prompt,
                              Progress& progress, ProgramHooks& hooks) {
    SyncDriver driver = loopback_driver(local, wire, port, keys, prompt, progress, hooks);
    // The roads have to be in the driver before the run starts.
    add_catalogue_roads(driver);
    return driver.SincronizarTodo(period, "T");
}

std::string catalogue_dump(db::Attachment& database) {
    // The explicit orders make two dumps comparable as plain text, whatever order the rows were
    // written in. Tables with a key of two columns are sorted by both.
    static const char* const kTables[] = {
        "SELECT * FROM KXRUTA_CIUDADES ORDER BY 1",
        "SELECT * FROM KXRUTA_MOTIVOS_INEFECTIVAS ORDER BY 1",
        "SELECT * FROM KXRUTA_FORMAS_COBRO ORDER BY 1",
        "SELECT * FROM KXRUTA_CUENTAS_BANCARIAS ORDER BY 1",
        "SELECT * FROM KXRUTA_ALMACENES ORDER BY 1",
        "SELECT * FROM KXRUTA_CLIENTES ORDER BY CLIENTE_ID",
        "SELECT * FROM KXRUTA_DIRS_CLIENTES ORDER BY DIR_CLI_ID",
        "SELECT * FROM KXRUTA_ARTICULOS ORDER BY ARTICULO_ID",
        "SELECT * FROM KXRUTA_JUEGOS_DET ORDER BY 1, 2",
        "SELECT * FROM KXRUTA_CLI_ARTS ORDER BY 1, 2",
        "SELECT * FROM KXRUTA_CLI_LINEA ORDER BY 1, 2",
        "SELECT * FROM KXRUTA_CLI_GRUPO ORDER BY 1, 2",
        "SELECT MES, ANIO FROM KXRUTA_SINCRONIZACIONES_MES",
    };
    db::Transaction tr(database);
    std::string out;
    for (const char* sql : kTables) {
        // The query itself heads its rows, which shows the table a difference belongs to and keeps
        // an empty table visible.
        out += std::string(sql) + "\n";
        db::Statement st(tr, sql);
        st.open();
        while (st.fetch()) {
            for (unsigned i = 0; i < st.columns().size(); ++i) {
                out += st.get_text(i).value_or("<null>") + "|";
            }
            out += "\n";
        }
    }
    return out;
}

// The rows fit together: all but the deposit name customer 10, who is inserted first, and the
// collection, the visit's total and the deposit carry the same 75. The order, collection and
// deposit have ESTATUS 'N' and the visit SINCRONIZADO 'N'. CURRENT_DATE matches the operation date
// that demo_device_values sets.
void seed_day_documents(LocalDatabase& local) {
    for (const char* sql :
         {"INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (10, 'Luz')",
          "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, MONEDA_ID, "
          "IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS) VALUES (100, CURRENT_DATE, 'P00000001', "
          "10, 1, 0, 0, 'N')",
          "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, APLICACION, FOLIO, CLIENTE_ID, "
          "IMPORTE, FORMA_COBRO_ID, ANTICIPO, ESTATUS, VISITA_ID) VALUES (110, CURRENT_DATE, "
          "CURRENT_DATE, 'C00000001', 10, 75, 3, 0, 'N', 0)",
          "INSERT INTO KXRUTA_VISITAS (VISITA_ID, CLIENTE_ID, FECHA, HORA_INICIO, HORA_FIN, "
          "COBROS_TOTAL, PEDIDOS_TOTAL, SINCRONIZADO) VALUES (120, 10, CURRENT_DATE, "
          "'09:00:00', '09:30:00', 75, 0, 'N')",
          "INSERT INTO KXRUTA_DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, FORMA_COBRO_CC_ID, "
          "CUENTA_BAN_ID, REFER_MOVTO_BANCARIO, IMPORTE, ESTATUS) VALUES (130, CURRENT_DATE, "
          "3, 4, 'FICHA1', 75, 'N')"}) {
        local.execute(sql);
    }
}

RunResult documents_run(LocalDatabase& local, Transport& wire,
                        const std::map<std::string, std::string>& keys, RecordingPrompt& prompt) {
    ::setenv("VELMOR_REGISTRY", (local.folder() / "registry.ini").c_str(), 1);
    const auto ini = local.folder() / "Conexion.ini";
    // The host does not matter to a FakeTransport, which looks only at what follows the last slash
    // of the URL.
    write_settings(ini, "http://servidor/", keys);
    // Progress and hooks end with this call; a test sees the run through its result, the prompt,
    // the transport and the database.
    NullProgress progress;
    RecordingHooks hooks;
    SyncDriver driver(wire, local.db(), demo_device_values(ini), ini,
                      local.folder() / "Sincronizaciones.ini", prompt, progress, hooks);
    return driver.SincronizarDocumentos();
}

std::string RecordingPrompt::all() const {
    std::string text;
    for (const auto& m : messages) {
        text += m + "\n";
    }
    return text;
}

// A small scanner, not a JSON parser: from the first '[' on, it collects each quoted string. A
// body {"p":["a","","x\ty"]} gives three values: a, an empty one, and x and y with a tab between.
// Empty strings are kept, so positions match the parameters. A body without '[' gives an empty
// list.
std::vector<std::string> body_params(std::string_view body) {
    const std::string utf8 = text::cp1252_to_utf8(body);
    std::vector<std::string> out;
    std::size_t i = utf8.find('[');
    while (i != std::string::npos && i < utf8.size()) {
        i = utf8.find('"', i);
        if (i == std::string::npos) {
            break;
        }
        std::string value;
        for (++i; i < utf8.size() && utf8[i] != '"'; ++i) {
            // An escaped quote is consumed here together with its backslash, so it does not end
            // the string.
            if (utf8[i] == '\\' && i + 1 < utf8.size()) {
                ++i;
                const char c = utf8[i];
                // Besides n, r and t, the character after the backslash stands for itself, which
                // covers quotes, backslashes and slashes.
                value += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
            } else {
                value += utf8[i];
            }
        }
        out.push_back(value);
        // Steps over the closing quote; otherwise the next search would take it for the opening of
        // another string.
        ++i;
    }
    return out;
}

std::string decoded_document(std::string_view base64) {
    return text::cp1252_to_utf8(text::base64_decode(base64));
}

HttpReply FakeTransport::exchange(const std::string& url, std::string_view body,
                                  Delivery delivery) {
    Request r{url.substr(url.rfind('/') + 1), body_params(body), delivery};
    // Recorded before the answer is looked up, so a request that nobody answers is still seen by
    // the test.
    requests.push_back(r);
    const auto it = answers.find(r.method);
    if (it == answers.end()) {
        return {404, "Not found"};
    }
    HttpReply reply = it->second(r);
    reply.body = text::utf8_to_latin1(reply.body);  // as the server writes it
    return reply;
}

std::vector<std::string> FakeTransport::methods() const {
    std::vector<std::string> out;
    for (const auto& r : requests) {
        out.push_back(r.method);
    }
    return out;
}

// Searches from the newest request back. The pointer is into the requests vector, so it holds only
// until another request is recorded; it is null when the method was never called.
const Request* FakeTransport::last(const std::string& method) const {
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
        if (it->method == method) {
            return &*it;
        }
    }
    return nullptr;
}

// The arguments are put into the XML as they are, without escaping, so they must not contain
// markup characters.
std::string agent_reply(const std::string& clave, const std::string& activar_depositos,
                        const std::string& consecutivo) {
    return "<RespuestaClaAgente><ClaveAgente>" + clave +
           "</ClaveAgente><SerieP>P</SerieP>"
           "<SerieC>C</SerieC><ConsecutivoP>" +
           consecutivo +
           "</ConsecutivoP>"
           "<BaseDatos>EMPRESA</BaseDatos><AutCobros>S</AutCobros><ActivarDepositos>" +
           activar_depositos +
           "</ActivarDepositos><SincronizarAlmacenes>S"
           "</SincronizarAlmacenes></RespuestaClaAgente>";
}

std::string generic_reply(const std::string& m1, const std::string& m2) {
    return "<RespuestaGenerica><Mensaje1>" + m1 + "</Mensaje1><Mensaje2>" + m2 +
           "</Mensaje2><Mensaje3></Mensaje3><Mensaje4></Mensaje4><Error></Error>"
           "</RespuestaGenerica>";
}

}  // namespace velmor::sync::testing
