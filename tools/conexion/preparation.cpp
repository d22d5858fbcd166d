/*
 * Carries out the three maintenance actions on the company database: upgrade, removal and grants.
 * Each builds a Session on its stack and calls ConectaMetadatos before anything else, returning
 * its notice when that fails. The metadata database is read into vectors within read-only
 * transactions, and the company database is then changed from those vectors. A statement that
 * fails there ends as an error Notice or as a name in the list of objects not dropped. Versions
 * committed before a failure stay, so the version table decides where the next conversion resumes.
 */
#include "tools/conexion/preparation.h"

#include <sys/vfs.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/db/db.h"
#include "platform/files/files.h"

namespace velmor::conexion {
namespace {

namespace fs = std::filesystem;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Firebird 3 writes 'I/O error during "open" operation for file'.
bool is_io_error(std::string_view m) {
    // The older wording has "for file" straight after "I/O error"; the newer one puts the
    // operation in between, so its two halves are looked for separately.
    return contains(m, "I/O error for file") ||
           (contains(m, "I/O error during") && contains(m, "for file"));
}

Notice error(std::string text) {
    return {NoticeKind::Error, std::move(text)};
}
Notice information(std::string text) {
    return {NoticeKind::Information, std::move(text)};
}

// "name" with inner quotes doubled: names go into statements only so.
std::string quote_name(std::string_view name) {
    // A"B becomes "A""B", so a quote inside a name cannot end the identifier early. Quoting also
    // makes the name case-sensitive: it must be spelled as the system tables store it.
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Names in the RDB$ tables are CHAR columns and arrive padded with blanks, which must go before
// quote_name encloses them. A text of blanks alone becomes empty.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The driver's failure of an attach in the system's words; io_error is the I/O message.
std::string attach_error(std::string_view driver_message, const std::string& io_error) {
    // The failures are told apart by the driver's English text, and the first match wins. A
    // message that matches none of the tests is shown as the driver wrote it.
    if (contains(driver_message, "Your user name and password are not defined"))
        return "La contraseña no es válida.";
    if (contains(driver_message, "Unable to complete network request"))
        return "No se puede hacer contacto con el servidor.";
    if (is_io_error(driver_message))
        return io_error;
    return std::string(driver_message);
}

// Both databases of an action, attached by ConectaMetadatos; detached when it ends.
class Session {
  public:
    // Keeps a reference to p, which must outlive the session. Nothing is attached until
    // ConectaMetadatos runs.
    explicit Session(const Preparation& p) : p_(p) {}

    // nullopt when both are attached, else the notice of the failure.
    std::optional<Notice> ConectaMetadatos() {
        const ConexionValues& v = p_.values;
        const db::AttachOptions options =
            db::AttachOptions().set_user("SYSDBA").set_password(p_.sysdba_password);
        // A local connection gives the bare path, a remote one "server:path". The notice below
        // names the server in both cases.
        const std::string company_name = server_text(v);
        try {
            // The company comes before the metadata checks, so a wrong password or an absent
            // company is reported even when qvMetadatos.fdb is missing too.
            company_ = db::Attachment::attach(company_name, options);
        } catch (const db::Error& e) {
            return error(attach_error(e.what(), "No se puede accesar la base de datos \"" +
                                                    v.Empresa + "\" de la carpeta \"" + v.Servidor +
                                                    ":" + v.Datos + "\"."));
        }
        const fs::path metadata = p_.folder / kMetadataFile;
        std::error_code ec;
        // With the error_code form, a folder that cannot be examined counts as one without the
        // file instead of throwing past the notices.
        if (!fs::exists(metadata, ec))
            return information(std::string(kMetadataMissing));
        // Goes through the Preparation's function, which a caller can replace, and comes before
        // the attach so that a metadata file on a share is not opened.
        if (p_.network_folder(p_.folder))
            return information(std::string(kNetworkFolder));
        try {
            metadata_ = db::Attachment::attach(metadata.string(), options);
        } catch (const db::Error& e) {
            return error(attach_error(e.what(),
                                      "No se puede accesar la base de datos "
                                      "\"QvMetadatos.fdb\" de la carpeta \"" +
                                          metadata.string() + "\"."));
        }
        return std::nullopt;
    }

    // Meant for use after ConectaMetadatos has returned nullopt; the reference is good for as long
    // as the session lives.
    db::Attachment& company() { return company_; }
    db::Attachment& metadata() { return metadata_; }

  private:
    const Preparation& p_;
    db::Attachment company_;
    db::Attachment metadata_;
};

// System relations are left out. The flag can be null, which COALESCE counts as 0, a user
// relation. The name is compared as given, matching a table created through quote_name.
bool relation_exists(db::Transaction& t, std::string_view name) {
    db::Statement s(t,
                    "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ? "
                    "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    s.set(0u, name);
    s.execute();
    return s.get_int64(0u).value_or(0) > 0;
}

// Whether the object of a drop row is in the database.
bool object_exists(db::Transaction& t, char type, std::string_view name) {
    // Any type other than 'P' and 'T' is looked up as a trigger; EliminarMetadatos lets through
    // just 'P', 'T' and 'G'.
    const char* sql = type == 'P'   ? "SELECT COUNT(*) FROM RDB$PROCEDURES "
                                      "WHERE RDB$PROCEDURE_NAME = ?"
                      : type == 'T' ? "SELECT COUNT(*) FROM RDB$RELATIONS "
                                      "WHERE RDB$RELATION_NAME = ?"
                                    : "SELECT COUNT(*) FROM RDB$TRIGGERS "
                                      "WHERE RDB$TRIGGER_NAME = ?";
    db::Statement s(t, sql);
    s.set(0u, name);
    s.execute();
    return s.get_int64(0u).value_or(0) > 0;
}

// Runs one statement in a transaction of its own; false when it failed (rolled back).
bool EjecutaSQL(db::Attachment& company, const std::string& sql) {
    // The commit belongs inside the try: Firebird leaves part of the work of a DDL statement to
    // the commit, so a drop refused because of a dependency can fail there and not in execute.
    try {
        db::Transaction t(company);
        t.execute(sql);
        t.commit();
        return true;
    } catch (const db::Error&) {
        return false;
    }
}

// Creates the version table after running the starting script, in one transaction.
std::optional<Notice> create_version_table(const Preparation& p, db::Attachment& company) {
    // Read before the transaction starts, so a missing script leaves the company database
    // untouched.
    const std::optional<std::string> script = files::read_file(p.folder / kStartScriptFile);
    if (!script)
        return information(std::string(kStartScriptMissing));
    const std::string& table = p.descriptor.version_table;
    db::Transaction t(company);
    try {
        db::run_script(t, *script);
        // Created after the script and in the same transaction, so the table's presence means that
        // the starting script was committed. ConvertirVersiones relies on this to run the script
        // once.
        t.execute("CREATE TABLE " + quote_name(table) +
                  " ( VERSION_ID  INTEGER NOT NULL, \"VERSION\"   INTEGER NOT NULL, "
                  "CONSTRAINT " +
                  quote_name("PK_" + table) + " PRIMARY KEY (VERSION_ID))");
        t.commit();
    } catch (const db::Error& e) {
        // Undoes whatever the script had created; with no version table left behind, the next
        // conversion begins with the starting script again.
        t.rollback();
        return error(std::string(kStartScriptFailed) + "\r" + e.what());
    }
    return std::nullopt;
}

// A row of the scripts table: the SQL to run and the version number recorded once it has
// committed.
struct VersionScript {
    std::string text;
    std::int32_t version = 0;
};

// Returns the pending scripts in ascending order, strictly above version: with 210 recorded, 210
// is skipped and 400 comes first. An empty result means there is nothing to upgrade.
std::vector<VersionScript> scripts_above(const Preparation& p, db::Attachment& metadata,
                                         std::int32_t version) {
    db::Transaction t(metadata, db::TransactionOptions().set_read_only());
    db::Statement s(t, "SELECT METADATOS, VERSION FROM " + quote_name(p.descriptor.scripts_table) +
                           " WHERE VERSION > :VERSION ORDER BY VERSION");
    s.set("VERSION", version);
    s.open();
    std::vector<VersionScript> out;
    // The texts are copied out, so the metadata transaction is over before the first script
    // changes the company.
    while (s.fetch())
        out.push_back({s.get_text(0u).value_or(""), s.get_int32(1u).value_or(0)});
    return out;
}

// The prefix's tables and procedures, each with the grant given on it.
constexpr std::pair<std::string_view, std::string_view> kGrantedObjects[] = {
    {"SELECT rdb$relation_name AS N_TABLA FROM rdb$relations "
     "WHERE rdb$runtime IS NOT NULL AND rdb$security_class IS NOT NULL "
     "AND rdb$relation_name STARTING WITH ? ORDER BY rdb$relation_name",
     "GRANT ALL ON "},
    {"SELECT rdb$procedure_name AS N_PROCEDURE FROM rdb$procedures "
     "WHERE rdb$procedure_name STARTING WITH ? ORDER BY rdb$procedure_name",
     "GRANT EXECUTE ON PROCEDURE "},
};

// Grants on the prefix's tables and procedures to the ERP's role, committed together.
std::optional<Notice> AplicaPermisos(const Preparation& p, db::Attachment& company) {
    const std::string prefix = p.descriptor.prefix();
    db::Transaction t(company);
    try {
        // The statements are gathered first and run after both cursors are finished, so no
        // catalogue query is open while the grants change the catalogue. One of them reads GRANT
        // ALL ON "KXRUTA_AGENTES" TO ROLE USUARIO_DANTREXA.
        std::vector<std::string> grants;
        for (const auto& [objects_sql, grant] : kGrantedObjects) {
            db::Statement s(t, objects_sql);
            s.set(0u, prefix);
            s.open();
            while (s.fetch())
                grants.push_back(std::string(grant) + quote_name(trimmed(*s.get_text(0u))) +
                                 " TO ROLE " + std::string(kErpRole));
        }
        for (const std::string& grant : grants)
            t.execute(grant);
        t.commit();
    } catch (const db::Error& e) {
        // One refused grant takes back those already run in this transaction, so the role never
        // ends up with part of them.
        t.rollback();
        return error(e.what());
    }
    return std::nullopt;
}

}  // namespace

bool is_network_folder(const fs::path& folder) {
    struct statfs info {};
    // A folder that cannot be queried counts as local; the later steps then report their own
    // failure.
    if (statfs(folder.c_str(), &info) != 0)
        return false;
    // f_type is a signed type on some platforms, where the constants with the top bit set would
    // compare unequal after sign extension. The cast keeps the low 32 bits and makes the cases
    // match.
    switch (static_cast<std::uint32_t>(info.f_type)) {
        case 0x6969u:      // NFS
        case 0x517Bu:      // SMB
        case 0xFF534D42u:  // CIFS
        case 0xFE534D42u:  // SMB2
            return true;
        default:
            return false;
    }
}

// Moves the company up from its recorded version, one transaction per script, and stops at the
// first failure. Running it again is harmless to versions already recorded, since scripts_above
// leaves them out.
Notices ConvertirVersiones(const Preparation& p) {
    Session session(p);
    if (auto failed = session.ConectaMetadatos())
        return {*failed};
    db::Attachment& company = session.company();
    const std::string& table = p.descriptor.version_table;
    // Stays 0 when the version table is absent or has no rows, which selects all scripts with a
    // version above 0.
    std::int32_t found = 0;
    bool exists = false;
    {
        // The block ends this transaction before any DDL starts, so the lookup does not hold the
        // tables that the scripts are about to change.
        db::Transaction t(company);
        exists = relation_exists(t, table);
        if (exists) {
            db::Statement s(t, "SELECT MAX(\"VERSION\") FROM " + quote_name(table));
            s.execute();
            found = s.get_int32(0u).value_or(0);
        }
    }
    if (!exists) {
        if (auto failed = create_version_table(p, company))
            return {*failed};
    }
    // Empty until a script commits, which is how the final notice tells an upgrade from a database
    // that was already current.
    std::optional<std::int32_t> last;
    const std::vector<VersionScript> scripts = scripts_above(p, session.metadata(), found);
    const int total = static_cast<int>(scripts.size());
    int done = 0;
    for (const VersionScript& script : scripts) {
        // With eight scripts the calls are (0, 8) to (7, 8) here and (8, 8) after the loop. With
        // none, the single call is (0, 0). After a failed script the closing call is not made.
        if (p.progress)
            p.progress(done++, total);
        db::Transaction t(company);
        try {
            db::run_script(t, script.text);
            // The row's key comes from the company's own procedure, called inside the script's
            // transaction.
            db::Statement id(t, "EXECUTE PROCEDURE GEN_CATALOGO_ID");
            id.execute();
            // Script and version row are committed together: a recorded version was applied
            // completely, and one that failed is tried again next time.
            db::Statement row(t, "INSERT INTO " + quote_name(table) +
                                     " (VERSION_ID, \"VERSION\") VALUES (:VERSION_ID, :VERSION)");
            row.set("VERSION_ID", id.get_int32("CATALOGO_ID"));
            row.set("VERSION", script.version);
            row.execute();
            t.commit();
        } catch (const db::Error& e) {
            t.rollback();
            // Returns without the later scripts and without the grants. The notice gives the
            // version that failed, followed by the driver's text.
            return {error(std::string(kUpgradeFailed) + std::to_string(script.version) + "\r" +
                          e.what())};
        }
        last = script.version;
    }
    if (p.progress)
        p.progress(total, total);
    // Runs even when no script was pending, so a conversion also restores grants that were lost.
    // Its success adds no notice of its own.
    if (auto failed = AplicaPermisos(p, company))
        return {*failed};
    return {information(last ? std::string(kUpgraded) + std::to_string(*last)
                             : std::string(kUpToDate) + std::to_string(found))};
}

// Works through the list to its end in spite of failures, so one object that is still in use does
// not keep the others from being dropped.
Notices EliminarMetadatos(const Preparation& p) {
    Session session(p);
    if (auto failed = session.ConectaMetadatos())
        return {*failed};
    // type holds 'P' for a procedure, 'T' for a table or 'G' for a trigger; name has its padding
    // removed.
    struct Drop {
        char type;
        std::string name;
    };
    std::vector<Drop> drops;
    {
        db::Transaction t(session.metadata(), db::TransactionOptions().set_read_only());
        // ORDEN places dependent objects ahead of what they depend on; in another order Firebird
        // would refuse drops that could have succeeded.
        db::Statement s(t, "SELECT TIPO, NOMBRE FROM " + quote_name(p.descriptor.objects_table) +
                               " ORDER BY ORDEN");
        s.open();
        while (s.fetch()) {
            const std::string type = s.get_text(0u).value_or("");
            // Rows with another type are passed over without being reported.
            if (type == "P" || type == "T" || type == "G")
                drops.push_back({type[0], trimmed(s.get_text(1u).value_or(""))});
        }
    }
    db::Attachment& company = session.company();
    std::vector<std::string> failed;
    for (const Drop& drop : drops) {
        // A name that is not a plain identifier goes to the failed list without any lookup or
        // statement.
        if (!db::is_plain_identifier(drop.name)) {
            failed.push_back(drop.name);
            continue;
        }
        {
            db::Transaction t(company, db::TransactionOptions().set_read_only());
            // An object already gone is no failure, so the action can be repeated after a partial
            // run. The check has its own transaction, which ends before the drop begins.
            if (!object_exists(t, drop.type, drop.name))
                continue;
        }
        const char* what = drop.type == 'P'   ? "DROP PROCEDURE "
                           : drop.type == 'T' ? "DROP TABLE "
                                              : "DROP TRIGGER ";
        if (!EjecutaSQL(company, what + quote_name(drop.name)))
            failed.push_back(drop.name);
    }
    // An empty list also covers the case where none of the objects existed.
    if (failed.empty())
        return {information(std::string(kDropped))};
    std::string text(kDropsFailed);
    for (const std::string& name : failed)
        text += "\r" + name;
    return {error(std::move(text))};
}

// The grants step of ConvertirVersiones on its own, here with a notice on success.
Notices AplicarPermisos(const Preparation& p) {
    Session session(p);
    if (auto failed = session.ConectaMetadatos())
        return {*failed};
    if (auto failed = AplicaPermisos(p, session.company()))
        return {*failed};
    return {information(std::string(kGranted))};
}

}  // namespace velmor::conexion
