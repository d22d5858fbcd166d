// New customer upload (customer, principal address, key) and new consignee upload.
#include "messages/documents/clientes_ins.h"
#include "messages/documents/text_forms.h"
#include "platform/text/numbers.h"
#include "server/call.h"
#include "server/methods_uploads.h"
#include "server/methods_uploads_common.h"

namespace velmor::server {

namespace {

// Stores customers and consignee addresses uploaded for one agent, working in the call's
// transaction and leaving its end to the caller. Both uploads first lock the agent's row, then
// decode the document, read the predetermined ids once and walk the items, checking for existing
// rows before they insert. They share one address structure and one address INSERT, where the
// principal flag selects what differs. The step text in the call's trail is set ahead of the work
// it names, so it must move along with that work. Each upload replies with a single id, however
// many items the document holds.
constexpr std::string_view kAgentSql =
    "SELECT VENDEDOR_ID, COBRADOR_ID FROM KXRUTA_AGENTES WHERE CLAVE = :AGENTE";
constexpr std::string_view kByNameSql = "SELECT CLIENTE_ID FROM CLIENTES WHERE NOMBRE = :NOMBRE";
constexpr std::string_view kByKeySql =
    "SELECT CLIENTE_ID FROM CLAVES_CLIENTES WHERE CLAVE_CLIENTE = :CLAVE";
// Name and key must belong to the same customer. The name of one customer sent with the key of
// another gives no row here and is left to the two separate lookups.
constexpr std::string_view kByNameAndKeySql =
    "SELECT FIRST 1 C.CLIENTE_ID FROM CLIENTES C JOIN CLAVES_CLIENTES K ON "
    "K.CLIENTE_ID = C.CLIENTE_ID WHERE C.NOMBRE = :NOMBRE AND K.CLAVE_CLIENTE = :CLAVE";
constexpr std::string_view kKeyIdSql =
    "SELECT CLAVE_CLIENTE_ID FROM CLAVES_CLIENTES WHERE CLAVE_CLIENTE = :CLAVE";
constexpr std::string_view kCustomerSql =
    "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, CONTACTO1, CONTACTO2, ESTATUS, CAUSA_SUSP, "
    "FECHA_SUSP, COBRAR_IMPUESTOS, RETIENE_IMPUESTOS, GENERAR_INTERESES, EMITIR_EDOCTA, "
    "LIMITE_CREDITO, MONEDA_ID, COND_PAGO_ID, TIPO_CLIENTE_ID, ZONA_CLIENTE_ID, COBRADOR_ID, "
    "VENDEDOR_ID, NOTAS) VALUES (:ID, :NOMBRE, :CONTACTO1, '', 'A', NULL, NULL, 'S', 'N', 'N', "
    "'S', 0, :MONEDA, :COND_PAGO, :TIPO, :ZONA, :COBRADOR, :VENDEDOR, '')";
// CALLE takes the joined address line while its parts also go to their own columns. The one
// parameter VACIO fills four columns: TELEFONO2, FAX, EMAIL and CONTACTO.
constexpr std::string_view kAddressSql =
    "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, NOMBRE_CALLE, "
    "NUM_EXTERIOR, NUM_INTERIOR, COLONIA, POBLACION, REFERENCIA, CIUDAD_ID, ESTADO_ID, "
    "CODIGO_POSTAL, PAIS_ID, TELEFONO1, TELEFONO2, FAX, EMAIL, RFC_CURP, CONTACTO, "
    "VIA_EMBARQUE_ID, ES_DIR_PPAL, USAR_PARA_ENVIOS, USAR_PARA_FACTURAR, GLN) VALUES (:ID, "
    ":CLIENTE_ID, :NOMBRE_CONSIG, :CALLE, :NOMBRE_CALLE, :NUM_EXTERIOR, :NUM_INTERIOR, "
    ":COLONIA, '', :REFERENCIA, :CIUDAD_ID, :ESTADO_ID, :CODIGO_POSTAL, :PAIS_ID, :TELEFONO1, "
    ":VACIO, :VACIO, :VACIO, :RFC, :VACIO, :VIA, :PPAL, :ENVIOS, :FACTURAR, NULL)";
constexpr std::string_view kKeySql =
    "INSERT INTO CLAVES_CLIENTES (CLAVE_CLIENTE_ID, CLAVE_CLIENTE, CLIENTE_ID, ROL_CLAVE_CLI_ID) "
    "VALUES (:ID, :CLAVE, :CLIENTE_ID, 2)";
// Ignores the address: it finds a consignee name already used under this customer, wherever it is.
constexpr std::string_view kSameNameSql =
    "SELECT D.DIR_CLI_ID FROM DIRS_CLIENTES D JOIN CLIENTES C ON C.CLIENTE_ID = D.CLIENTE_ID "
    "WHERE D.NOMBRE_CONSIG = :NOMBRE AND D.CLIENTE_ID = :CLIENTE_ID";
// IS NOT DISTINCT FROM counts two NULLs as equal, which = would not. Phone, reference, RFC, city
// and the usage flags are not compared, so an item that differs only in those still counts as the
// same consignee.
constexpr std::string_view kSameAddressSql =
    "SELECT FIRST 1 DIR_CLI_ID FROM DIRS_CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID AND "
    "NOMBRE_CONSIG = :NOMBRE AND NOMBRE_CALLE IS NOT DISTINCT FROM :NOMBRE_CALLE AND "
    "NUM_EXTERIOR IS NOT DISTINCT FROM :NUM_EXTERIOR AND NUM_INTERIOR IS NOT DISTINCT FROM "
    ":NUM_INTERIOR AND COLONIA IS NOT DISTINCT FROM :COLONIA AND CODIGO_POSTAL IS NOT "
    "DISTINCT FROM :CODIGO_POSTAL";

// A query for one predetermined id, paired with the error text thrown when it yields none.
struct Default {
    std::string_view sql;
    std::string_view message;
};
constexpr Default kMoneda{"SELECT MONEDA_ID FROM MONEDAS WHERE ES_PREDET = 'S'",
                          "No existe una moneda predeterminada en Dantrexa: "};
constexpr Default kCondPago{"SELECT COND_PAGO_ID FROM CONDICIONES_PAGO WHERE ES_PREDET = 'S'",
                            "No existe una condición de pago predeterminada en Dantrexa: "};
constexpr Default kTipo{"SELECT TIPO_CLIENTE_ID FROM TIPOS_CLIENTES WHERE ES_PREDET = 'S'",
                        "No existe un Tipo de Cliente predeterminada en Dantrexa: "};
constexpr Default kZona{"SELECT ZONA_CLIENTE_ID FROM ZONAS_CLIENTES WHERE ES_PREDET = 'S'",
                        "No existe una Zona de Cliente predeterminada en Dantrexa: "};
constexpr Default kVia{"SELECT VIA_EMBARQUE_ID FROM VIAS_EMBARQUE WHERE ES_PREDET = 'S'",
                       "No existe una Vía de embarque predeterminada en Dantrexa: "};
constexpr Default kCiudad{"SELECT FIRST 1 CIUDAD_ID FROM CIUDADES WHERE ES_PREDET = 'S'",
                          "No existe una ciudad predeterminada en Dantrexa: "};

// A missing row, a NULL and a stored 0 all arrive as 0 from first_int and throw, so callers can
// use the result unchecked.
std::int32_t company_default(db::Transaction& tr, const Default& d) {
    db::Statement q = db::Statement::kept(tr, d.sql);
    const std::int32_t id = uploads::first_int(q);
    if (id == 0) {
        throw std::runtime_error(std::string(d.message));
    }
    return id;
}

// Turns ids below 1 into no value: 0 gives nullopt, 7 gives 7.
std::optional<std::int32_t> positive(std::int32_t id) {
    return id >= 1 ? std::optional<std::int32_t>(id) : std::nullopt;
}

// The query must take exactly one parameter, called name here. A result of 0 means not found.
std::int32_t lookup(db::Transaction& tr, std::string_view sql, std::string_view name,
                    const std::string& value) {
    db::Statement q = db::Statement::kept(tr, sql);
    q.set(name, value);
    return uploads::first_int(q);
}

// The address fields that both documents carry.
struct Address {
    std::int32_t dir_cli_id = 0;
    std::int32_t cliente_id = 0;
    std::string nombre_consig;
    std::string nombre_calle, no_int, no_ext, colonia, referencia, telefono1, codigo_postal, rfc;
    // 0 means the document gave no id. The city is then replaced by the default in read_ids; state
    // and country pass through positive() at the insert.
    std::int32_t ciudad_id = 0, estado_id = 0, pais_id = 0;
    std::int32_t via = 0;
    // Sets ES_DIR_PPAL and decides whether the VACIO columns get empty texts or NULL.
    bool principal = false;
    // The customer upload leaves these at "S" for its principal address; the consignee upload
    // overwrites both from the document.
    std::string envios = "S", facturar = "S";
};

// A template because the two documents have different item types with getters of the same names.
// It copies texts only; row ids, consignee name, flags and via are left to the caller.
template <class Item>
Address address_of(const Item& item) {
    Address a;
    a.nombre_calle = item.Get_Nombre_calle();
    a.no_int = item.Get_No_int();
    a.no_ext = item.Get_No_ext();
    a.colonia = item.Get_Colonia();
    a.referencia = item.Get_Referencia();
    a.telefono1 = item.Get_Telefono1();
    a.codigo_postal = item.Get_Codigo_postal();
    a.rfc = item.Get_Rfc();
    return a;
}

// Separate from address_of so that consignees can be compared by their texts first and have ids
// read only for a new row. With a default city of 12, a document city of 0 becomes 12 and 5 stays
// 5.
template <class Item>
void read_ids(const Item& item, Address& a, std::int32_t default_city) {
    const std::int32_t ciudad = item.Get_Ciudad_Id();
    a.ciudad_id = ciudad >= 1 ? ciudad : default_city;
    a.estado_id = item.Get_Estado_Id();
    a.pais_id = item.Get_Pais_Id();
}

// The caller must have filled the row id, customer id, city and via: they are bound as they are,
// without the positive() filter.
void insert_address(db::Transaction& tr, const Address& a) {
    db::Statement q = db::Statement::kept(tr, kAddressSql);
    // CALLE puts the interior number before the exterior one: street "Hidalgo", interior "B",
    // exterior "120", colonia "Centro" give "Hidalgo B 120 Centro". An empty part still leaves its
    // space, so without the interior number there are two spaces before 120.
    q.set("ID", a.dir_cli_id)
        .set("CLIENTE_ID", a.cliente_id)
        .set("NOMBRE_CONSIG", a.nombre_consig)
        .set("CALLE", a.nombre_calle + " " + a.no_int + " " + a.no_ext + " " + a.colonia)
        .set("NOMBRE_CALLE", a.nombre_calle)
        .set("NUM_EXTERIOR", a.no_ext)
        .set("NUM_INTERIOR", a.no_int)
        .set("COLONIA", a.colonia)
        .set("REFERENCIA", a.referencia)
        .set("CIUDAD_ID", a.ciudad_id)
        .set("ESTADO_ID", positive(a.estado_id))
        .set("CODIGO_POSTAL", a.codigo_postal)
        .set("PAIS_ID", positive(a.pais_id))
        .set("TELEFONO1", a.telefono1)
        .set("RFC", a.rfc)
        .set("VIA", a.via)
        .set("PPAL", a.principal ? "S" : "N")
        .set("ENVIOS", a.envios)
        .set("FACTURAR", a.facturar);
    // The principal address has empty texts where a consignee has none.
    if (a.principal) {
        q.set("VACIO", "");
    } else {
        q.set_null("VACIO");
    }
    q.execute();
}

// Returns the id of the last customer inserted or recognised as sent again, or "0" when there was
// none.
std::string store_customers(Call& call) {
    db::Transaction& tr = call.transaction();
    StepTrail& trail = call.trail();
    const std::string& clave_agente = call.text("Agente");
    constexpr std::string_view kAgentStep = "Al buscar configuración del agente.";
    trail.step = kAgentStep;
    constexpr std::string_view kNoSeller = "Configure el vendedor y cobrador del Agente: ";
    // Only the presence of the id is tested; its value is not used. An unknown agent gets the same
    // text as one without seller or collector, while a busy row throws from within lock_agent.
    if (!uploads::lock_agent(call, clave_agente)) {
        throw std::runtime_error(std::string(kNoSeller));
    }
    // The agent is known before the document is read; a document that does not read fails
    // without a step, as it always has.
    trail.step.clear();
    documents::XmlDocument doc = uploads::upload_document(call.take_text("Clientes"));
    const auto clientes = documents::GetClientesIns(doc);
    std::int32_t f_cliente_id = 0;
    // Set again because the step was cleared for reading the document, and the query below belongs
    // to the agent step.
    trail.step = kAgentStep;

    std::int32_t vendedor = 0, cobrador = 0;
    {
        // Runs after the lock, so it reads the row as an earlier upload of this agent left it.
        // NULL columns become 0.
        db::Statement q = db::Statement::kept(tr, kAgentSql);
        q.set("AGENTE", clave_agente);
        q.open();
        if (q.fetch()) {
            vendedor = q.get_int32(0).value_or(0);
            cobrador = q.get_int32(1).value_or(0);
        }
    }
    // Both are required: seller 7 with a NULL collector still throws.
    if (vendedor == 0 || cobrador == 0) {
        throw std::runtime_error(std::string(kNoSeller));
    }
    trail.step = "Al buscar valores default para los clientes.";
    // Read once, since they hold for every item. A missing default stops the upload before the
    // first customer, even if all of them were sent before.
    const std::int32_t moneda = company_default(tr, kMoneda);
    const std::int32_t cond_pago = company_default(tr, kCondPago);
    const std::int32_t tipo = company_default(tr, kTipo);
    const std::int32_t zona = company_default(tr, kZona);
    const std::int32_t via = company_default(tr, kVia);
    const std::int32_t ciudad = company_default(tr, kCiudad);

    for (const auto c : clientes) {
        // Decoded before any lookup, so the searches and the insert use the same form of the name.
        const std::string nombre = documents::decode_two_step(c.Get_Nombre());
        const std::string clave = c.Get_Clave_cliente();
        // The same customer sent again: its id, so the device is not left waiting.
        {
            db::Statement q = db::Statement::kept(tr, kByNameAndKeySql);
            q.set("NOMBRE", nombre).set("CLAVE", clave);
            if (const std::int32_t existing = uploads::first_int(q); existing != 0) {
                f_cliente_id = existing;
                continue;
            }
        }
        // A full match was handled above, so a hit here is a partial one: the name exists without
        // this key, or the key belongs to another name.
        std::int32_t buscar = lookup(tr, kByNameSql, "NOMBRE", nombre);
        if (buscar == 0) {
            buscar = lookup(tr, kByKeySql, "CLAVE", clave);
        }
        // Skipped without an error, and the reply id keeps its earlier value: if the first item
        // was inserted as 501 and the second is skipped here, the reply is "501".
        if (buscar != 0) {
            continue;
        }
        trail.step = "gen docto id";
        // Taken before the insert because the address and key rows below refer to it.
        f_cliente_id = uploads::gen_docto_id(tr);
        trail.step = "Insertar cliente\rCliente: " + nombre;
        {
            db::Statement q = db::Statement::kept(tr, kCustomerSql);
            q.set("ID", f_cliente_id)
                .set("NOMBRE", nombre)
                .set("CONTACTO1", c.Get_Contacto1())
                .set("MONEDA", moneda)
                .set("COND_PAGO", cond_pago)
                .set("TIPO", tipo)
                .set("ZONA", zona)
                .set("COBRADOR", cobrador)
                .set("VENDEDOR", vendedor);
            q.execute();
        }
        trail.step = "gen docto id";
        Address a = address_of(c);
        a.dir_cli_id = uploads::gen_docto_id(tr);
        trail.step = "Insertar dirección\rCliente: " + nombre;
        read_ids(c, a, ciudad);
        a.cliente_id = f_cliente_id;
        // A fixed label, not the customer's name.
        a.nombre_consig = "Dirección principal";
        a.via = via;
        a.principal = true;
        insert_address(tr, a);

        trail.step = "gen docto id";
        const std::int32_t clave_id = uploads::gen_docto_id(tr);
        trail.step = "Insertar clave del artículo\rCliente: " + clave;
        // The earlier key lookup reads CLIENTE_ID, so a key row whose customer is NULL looked free
        // there; this one reads the key row's own id. Customer and address are already inserted at
        // this point, so the exception has to leave the loop rather than be skipped over.
        if (lookup(tr, kKeyIdSql, "CLAVE", clave) != 0) {
            throw std::runtime_error("La clave del cliente ya se encuentra registrada." + clave);
        }
        db::Statement q = db::Statement::kept(tr, kKeySql);
        q.set("ID", clave_id).set("CLAVE", clave).set("CLIENTE_ID", f_cliente_id);
        q.execute();
    }
    return text::format_int(f_cliente_id);
}

// Stricter than the customer upload: an unknown customer, or a consignee name reused at another
// address, ends the whole upload with an error. Returns the id of the last consignee inserted or
// recognised, or "0" for an empty document.
std::string store_consignees(Call& call) {
    db::Transaction& tr = call.transaction();
    StepTrail& trail = call.trail();
    const std::string& clave_agente = call.text("Agente");
    if (!uploads::lock_agent(call, clave_agente)) {
        throw std::runtime_error(uploads::unknown_agent_message(clave_agente));
    }
    documents::XmlDocument doc = uploads::upload_document(call.take_text("Clientes"));
    const auto dirs = documents::GetDirsClientesIns(doc);
    std::int32_t f_dir_cliente_id = 0;
    trail.step = "Al buscar valores default para los consignatarios.";
    const std::int32_t via = company_default(tr, kVia);
    const std::int32_t ciudad = company_default(tr, kCiudad);

    for (const auto d : dirs) {
        const std::string cliente = documents::decode_two_step(d.Get_Cliente());
        const std::string clave = d.Get_ClaveCliente();
        const std::string nombre = documents::decode_two_step(d.Get_Nombre());
        // The name wins: the key is tried only when the name finds nothing, so if they point to
        // different customers the consignee goes to the one with the name.
        std::int32_t buscar = lookup(tr, kByNameSql, "NOMBRE", cliente);
        if (buscar == 0) {
            buscar = lookup(tr, kByKeySql, "CLAVE", clave);
        }
        if (buscar < 1) {
            throw std::runtime_error("El nombre: \"" + cliente + "\"  ó la clave \"" + clave +
                                     "\" del cliente NO se encuentra registrado.");
        }
        // Filled this early because the comparison below needs the street, numbers, colonia and
        // postal code.
        Address a = address_of(d);
        // The same consignee sent again: its id, so the device is not left waiting.
        {
            db::Statement q = db::Statement::kept(tr, kSameAddressSql);
            q.set("CLIENTE_ID", buscar)
                .set("NOMBRE", nombre)
                .set("NOMBRE_CALLE", a.nombre_calle)
                .set("NUM_EXTERIOR", a.no_ext)
                .set("NUM_INTERIOR", a.no_int)
                .set("COLONIA", a.colonia)
                .set("CODIGO_POSTAL", a.codigo_postal);
            if (const std::int32_t existing = uploads::first_int(q); existing != 0) {
                f_dir_cliente_id = existing;
                continue;
            }
        }
        {
            // Must come after the address check, since a consignee sent again matches this query
            // too and would be refused. With "Bodega" stored at number 120, the same item again
            // returns its id, while "Bodega" at 122 throws here.
            db::Statement q = db::Statement::kept(tr, kSameNameSql);
            q.set("NOMBRE", nombre).set("CLIENTE_ID", buscar);
            if (uploads::first_int(q) != 0) {
                throw std::runtime_error("El consignatario: \"" + nombre + "\" del cliente " +
                                         cliente + " se encuentra registrado.");
            }
        }
        trail.step = "gen docto id";
        f_dir_cliente_id = uploads::gen_docto_id(tr);
        trail.step = "Insertar dirección\rCliente: " + nombre;
        read_ids(d, a, ciudad);
        a.dir_cli_id = f_dir_cliente_id;
        a.cliente_id = buscar;
        a.nombre_consig = nombre;
        a.via = via;
        // Written as the document gives them. principal stays false, so the row is stored with
        // ES_DIR_PPAL "N".
        a.envios = d.Get_UsarEnvios();
        a.facturar = d.Get_UsarFacturar();
        insert_address(tr, a);
    }
    return text::format_int(f_dir_cliente_id);
}

}  // namespace

// The reply and the empty Error are set only once the whole document has been stored; an exception
// passes through to the caller before either.
void InsertaClientes(Call& call) {
    call.reply(store_customers(call));
    call.set_text("Error", "");
}
void InsertaDirsClientes(Call& call) {
    call.reply(store_consignees(call));
    call.set_text("Error", "");
}

}  // namespace velmor::server
