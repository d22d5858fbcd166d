#include "server/connection.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "platform/files/files.h"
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

// A company of version 460 on logs each DDL statement in KXRUTA_DDL_LOG, with the transaction
// that ran it, from a trigger of the same name. With the log in place and its trigger active,
// the oldest transaction still active: every change committed later was made by it or by a
// later one.
constexpr std::string_view kDdlLogFloor =
    "SELECT (SELECT MON$OLDEST_ACTIVE FROM MON$DATABASE) FROM RDB$TRIGGERS T "
    "WHERE T.RDB$TRIGGER_NAME = 'KXRUTA_DDL_LOG' AND COALESCE(T.RDB$TRIGGER_INACTIVE, 0) = 0 "
    "AND EXISTS (SELECT 1 FROM RDB$RELATIONS R WHERE R.RDB$RELATION_NAME = 'KXRUTA_DDL_LOG')";
// What the changes since then leave: the rows they logged (through the transaction index) and
// the trigger's own row, so that disabling, altering or dropping it is a change too.
constexpr std::string_view kDdlLogStamp =
    "SELECT L.N, L.M, T.RDB$TRIGGER_INACTIVE, T.RDB$RECORD_VERSION FROM "
    "(SELECT COUNT(*) AS N, MAX(ID) AS M FROM KXRUTA_DDL_LOG WHERE TRANSACCION >= ?) L "
    "LEFT JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = 'KXRUTA_DDL_LOG'";

// A fresh attachment compares the DDL log where the company keeps one, else the catalogue;
// then takes what later calls compare.
void start_metadata_checks(db::Attachment& attachment, db::Transaction& transaction) {
    db::Statement floor(transaction, kDdlLogFloor);
    floor.open();
    if (const auto oldest = floor.fetch() ? floor.get_int64(0u) : std::nullopt)
        attachment.set_metadata_stamp(std::string(kDdlLogStamp), {*oldest});
    floor.close();
    attachment.metadata_changed(transaction);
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

namespace {

ConnectionSettings parse_connection_settings(const std::string& bytes) {
    const ini::IniFile file = ini::IniFile::parse(text::cp1252_to_utf8(bytes));
    ConnectionSettings s;
    const std::string prefix =
        file.read(kSection, "LR") == "R" ? file.read(kSection, "SERVIDOR") + ":" : std::string();
    s.database = prefix + file.read(kSection, "DATOS") + file.read(kSection, "EMPRESA");
    s.user = file.read(kSection, "USUARIO");
    s.password = text::base64_decode(file.read(kSection, "PASSWD"));
    s.block_size_text = file.get(kSection, "REGISTROS_A_SINCRONIZAR");
    return s;
}

// What tells a file's versions apart without reading it: a write changes its change time, a
// replacement its inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim),
                     nanoseconds(st.st_ctim)};
}

// The settings last read from each file. The file is looked at on every call and read again
// unless its stamp is the one of the last read and it had not changed for a while before that
// read (the file system's clock ticks coarsely: a write within the same tick as the read would
// leave the stamp as it was). Its settings are parsed again only when its bytes differ.
class ParsedSettings {
  public:
    std::optional<ConnectionSettings> get(const std::filesystem::path& path) {
        const std::optional<FileStamp> stamp = stamp_of(path);
        if (!stamp) {
            return std::nullopt;
        }
        {
            std::lock_guard lock(mutex_);
            const auto it = files_.find(path.native());
            if (it != files_.end() && it->second.settled && it->second.stamp == *stamp) {
                return it->second.settings;
            }
        }
        const auto read_at = std::chrono::system_clock::now();
        std::optional<std::string> bytes = files::read_file(path);
        if (!bytes) {
            return std::nullopt;
        }
        const bool settled =
            std::chrono::nanoseconds(read_at.time_since_epoch()).count() - stamp->changed_ns >
            std::chrono::nanoseconds(kSettle).count();
        std::lock_guard lock(mutex_);
        const auto it = files_.find(path.native());
        if (it != files_.end() && it->second.bytes == *bytes) {
            it->second.stamp = *stamp;
            it->second.settled = settled;
            return it->second.settings;
        }
        if (files_.size() >= kMaxFiles) {
            files_.clear();
        }
        ConnectionSettings settings = parse_connection_settings(*bytes);
        files_.insert_or_assign(path.native(), Entry{std::move(*bytes), settings, *stamp, settled});
        return settings;
    }

  private:
    static constexpr std::size_t kMaxFiles = 16;
    static constexpr std::chrono::seconds kSettle{2};
    struct Entry {
        std::string bytes;
        ConnectionSettings settings;
        FileStamp stamp;
        bool settled = false;
    };
    std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> files_;
};

}  // namespace

ConnectionSettings read_connection_settings(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "Conexion.ini";
    static ParsedSettings parsed;
    std::optional<ConnectionSettings> settings = parsed.get(path);
    if (!settings) {
        throw ConnectionError(
            "Verifique que exista el archivo Conexion.ini en la siguiente ruta: " + path.string() +
            "\\");
    }
    return std::move(*settings);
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

AttachmentPool::AttachmentPool(std::size_t max_idle, std::chrono::milliseconds idle_limit)
    : max_idle_(max_idle),
      idle_limit_(idle_limit),
      closer_([this](std::stop_token stop) { close_stale(stop); }) {}

void AttachmentPool::close_stale(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        const auto stale = std::find_if(idle_.begin(), idle_.end(),
                                        [&](const Idle& i) { return now - i.since < idle_limit_; });
        std::vector<Idle> closing(std::make_move_iterator(idle_.begin()),
                                  std::make_move_iterator(stale));
        idle_.erase(idle_.begin(), stale);
        const auto next = idle_.empty() ? now + idle_limit_ : idle_.front().since + idle_limit_;
        lock.unlock();
        closing.clear();  // detaches outside the lock
        lock.lock();
        wake_.wait_until(lock, stop, next, [] { return false; });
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
                pooled = std::move(idle_.back().attachment);
                idle_.pop_back();
            }
        }
        if (!pooled) {
            break;
        }
        try {
            Lease lease(this, settings, std::move(pooled), options);
            if (!lease.attachment().metadata_changed(lease.transaction())) {
                return lease;
            }
            // After DDL the engine's cache of a kept attachment may still name dropped objects.
            lease.pool_ = nullptr;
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
        Lease lease(this, settings,
                    std::make_unique<db::Attachment>(db::Attachment::attach(settings.database, o)),
                    options);
        start_metadata_checks(lease.attachment(), lease.transaction());
        return lease;
    } catch (const db::Error& e) {
        throw ConnectionError(reword_connect_error(e.what(), settings.user));
    }
}

void AttachmentPool::give_back(const ConnectionSettings& key, std::unique_ptr<db::Attachment> a) {
    std::lock_guard lock(mutex_);
    if (key_ == key && idle_.size() < max_idle_) {
        idle_.push_back({std::move(a), std::chrono::steady_clock::now()});
    }
}

void AttachmentPool::clear() {
    std::vector<Idle> closing;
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
