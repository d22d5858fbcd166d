#include "server/connection.h"

#include <utility>

#include "platform/ini/ini.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace velmor::server {

namespace {

constexpr std::string_view kSection = "CONEXION";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != text.npos;
}

}  // namespace

int ConnectionSettings::block_size() const {
    if (block_size_text) {
        if (auto n = text::parse_int(*block_size_text);
            n && *n >= -2147483648LL && *n <= 2147483647LL) {
            return static_cast<int>(*n);
        }
    }
    return 500;
}

ConnectionSettings read_connection_settings(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "Conexion.ini";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw ConnectionError(
            "Verifique que exista el archivo Conexion.ini en la siguiente ruta: " + path.string() +
            "\\");
    }
    const ini::IniFile file = ini::IniFile::load(path);
    ConnectionSettings s;
    const std::string prefix =
        file.read(kSection, "LR") == "R" ? file.read(kSection, "SERVIDOR") + ":" : std::string();
    s.database = prefix + file.read(kSection, "DATOS") + file.read(kSection, "EMPRESA");
    s.user = file.read(kSection, "USUARIO");
    s.password = text::base64_decode(file.read(kSection, "PASSWD"));
    s.block_size_text = file.get(kSection, "REGISTROS_A_SINCRONIZAR");
    return s;
}

std::string reword_connect_error(std::string_view m, std::string_view user) {
    if (contains(m, "Your user name and password are not defined")) {
        return "El usuario o la contraseña no son válidos BD.  Usuario: " + std::string(user);
    }
    if (contains(m, "Unable to complete network request")) {
        return "No se puede hacer contacto con el servidor BD.";
    }
    // Firebird 3 writes 'I/O error during "open" operation for file'.
    if (contains(m, "I/O error for file") ||
        (contains(m, "I/O error during") && contains(m, "for file"))) {
        return "La carpeta de datos Dantrexa no es válida BD.";
    }
    if (contains(m, "load library fbclient")) {
        return "No es posible cargar la librería fbclient.dll. \rIntente copiarla a la carpeta "
               "del programa e intente nuevamente. BD";
    }
    return "Ha ocurrido un error al intentarse conectar a la base de datos BD. \rError: " +
           std::string(m);
}

AttachmentPool::Lease::Lease(AttachmentPool* pool, ConnectionSettings key,
                             std::unique_ptr<db::Attachment> a,
                             const db::TransactionOptions& options)
    : pool_(pool), key_(std::move(key)), attachment_(std::move(a)) {
    transaction_.emplace(*attachment_, options);
}

AttachmentPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      key_(std::move(other.key_)),
      attachment_(std::move(other.attachment_)),
      transaction_(std::move(other.transaction_)) {}

AttachmentPool::Lease::~Lease() {
    if (pool_ == nullptr || !attachment_) {
        return;
    }
    bool clean = true;
    if (transaction_ && transaction_->is_active()) {
        try {
            transaction_->rollback();
        } catch (const db::Error&) {
            clean = false;
        }
    }
    transaction_.reset();
    if (clean && attachment_->is_attached()) {
        pool_->give_back(key_, std::move(attachment_));
    }
}

AttachmentPool::Lease AttachmentPool::acquire(const ConnectionSettings& settings,
                                              const db::TransactionOptions& options,
                                              int connect_timeout) {
    for (;;) {
        std::unique_ptr<db::Attachment> pooled;
        {
            std::lock_guard lock(mutex_);
            if (key_ != settings) {
                idle_.clear();
                key_ = settings;
            }
            if (!idle_.empty()) {
                pooled = std::move(idle_.back());
                idle_.pop_back();
            }
        }
        if (!pooled) {
            break;
        }
        try {
            return Lease(this, settings, std::move(pooled), options);
        } catch (const db::Error&) {
            // A broken attachment: try the next one.
        }
    }
    db::AttachOptions o;
    // PASSWD holds Windows-1252 bytes; logins are UTF-8.
    o.set_user(settings.user)
        .set_password(text::cp1252_to_utf8(settings.password))
        .set_connect_timeout(connect_timeout);
    try {
        return Lease(this, settings,
                     std::make_unique<db::Attachment>(db::Attachment::attach(settings.database, o)),
                     options);
    } catch (const db::Error& e) {
        throw ConnectionError(reword_connect_error(e.what(), settings.user));
    }
}

void AttachmentPool::give_back(const ConnectionSettings& key, std::unique_ptr<db::Attachment> a) {
    std::lock_guard lock(mutex_);
    if (key_ == key && idle_.size() < max_idle_) {
        idle_.push_back(std::move(a));
    }
}

void AttachmentPool::clear() {
    std::vector<std::unique_ptr<db::Attachment>> closing;
    {
        std::lock_guard lock(mutex_);
        closing.swap(idle_);
    }
}

std::size_t AttachmentPool::idle_count() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

}  // namespace velmor::server
