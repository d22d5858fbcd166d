#pragma once
// The ERP connection of a call: the settings of "Conexion.ini" (looked at on every call, read
// again when it may have changed, parsed again when its bytes changed), the database name they
// give, the driver's failures reworded, and a pool of attachments.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/db/db.h"

namespace velmor::server {

// A call that cannot connect; what() is the system's text for it.
class ConnectionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ConnectionSettings {
    std::string database;  // SERVIDOR + ":" (remote only) + DATOS + EMPRESA
    std::string user;      // USUARIO
    std::string password;  // PASSWD decoded: the bytes as they go to the server
    std::optional<std::string> block_size_text;  // REGISTROS_A_SINCRONIZAR as written

    // Rows per block: REGISTROS_A_SINCRONIZAR, 500 when missing, empty or not a whole number.
    int block_size() const;
    bool operator==(const ConnectionSettings&) const = default;
};

// Reads <folder>/Conexion.ini. Throws ConnectionError "Verifique que exista el archivo
// Conexion.ini en la siguiente ruta: <path>\" when it does not exist.
ConnectionSettings read_connection_settings(const std::filesystem::path& folder);

// The system's text for a driver message of a failed attach.
std::string reword_connect_error(std::string_view driver_message, std::string_view user);

// Attachments kept open between calls, per connection settings, with their kept statements. A
// leased attachment comes with the call's own transaction already started; a pooled one that
// cannot start it, or that finds the database's metadata changed since its last call (by the
// company's DDL log where it keeps one, else by the catalogue), is dropped and a fresh one
// attached. Other settings than the last ones close the idle attachments. One that cannot roll
// back its call's transaction is not pooled again. An attachment idle for idle_limit is closed:
// its kept statements would hold up another program's DROP of the tables they read.
class AttachmentPool {
  public:
    explicit AttachmentPool(std::size_t max_idle = 64,
                            std::chrono::milliseconds idle_limit = std::chrono::seconds(10));
    AttachmentPool(const AttachmentPool&) = delete;
    AttachmentPool& operator=(const AttachmentPool&) = delete;

    class Lease {
      public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        db::Attachment& attachment() { return *attachment_; }
        db::Transaction& transaction() { return *transaction_; }
        // A statement kept with the attachment, run in the lease's transaction.
        db::Statement statement(std::string_view sql) {
            return db::Statement::kept(*transaction_, sql);
        }

      private:
        friend class AttachmentPool;
        Lease(AttachmentPool* pool, ConnectionSettings key, std::unique_ptr<db::Attachment> a,
              const db::TransactionOptions& options);
        AttachmentPool* pool_;
        ConnectionSettings key_;
        std::unique_ptr<db::Attachment> attachment_;  // stable address: transactions point to it
        std::optional<db::Transaction> transaction_;
    };

    // Throws ConnectionError with the reworded driver message when attaching fails; a new
    // attachment waits connect_timeout seconds at most for the server (0: the driver's wait).
    Lease acquire(const ConnectionSettings& settings, const db::TransactionOptions& options,
                  int connect_timeout = 0);
    std::size_t idle_count() const;
    // Closes the idle attachments (before a database is dropped or moved).
    void clear();

  private:
    struct Idle {
        std::unique_ptr<db::Attachment> attachment;
        std::chrono::steady_clock::time_point since;
    };
    void give_back(const ConnectionSettings& key, std::unique_ptr<db::Attachment> a);
    void close_stale(std::stop_token stop);
    std::size_t max_idle_;
    std::chrono::milliseconds idle_limit_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<ConnectionSettings> key_;
    std::vector<Idle> idle_;  // the most recently idle last
    std::jthread closer_;     // last: stopped and joined first
};

}  // namespace velmor::server
