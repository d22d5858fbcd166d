/*
 * Reads the test run's settings from environment variables at each call, caching nothing, and
 * builds database names from them and from the process id.
 */
#include "testing/environment.h"

#include <unistd.h>

#include <cstdlib>

namespace velmor::testkit {

std::filesystem::path source_dir() {
    const char* dir = std::getenv("VELMOR_SOURCE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(VELMOR_SOURCE_TREE);
}

std::string FirebirdServer::path(std::string_view file) const {
    return (dir / file).string();
}

std::string FirebirdServer::remote(std::string_view file) const {
    return host + ":" + path(file);
}

std::optional<FirebirdServer> firebird_server() {
    const char* host = std::getenv("VELMOR_FB_SERVER");
    const char* password = std::getenv("VELMOR_FB_PASSWORD");
    const char* dir = std::getenv("VELMOR_FB_DIR");
    // The three variables count together; one that is set but empty still counts as set.
    if (host == nullptr || password == nullptr || dir == nullptr) {
        return std::nullopt;
    }
    return FirebirdServer{.host = host, .password = password, .dir = dir};
}

// Prefix "sync" in process 4121 gives "sync-4121.fdb", and with name "a" "sync-4121-a.fdb". The
// same arguments repeat the same name within a process, so tests sharing one must vary them.
std::string unique_database_name(std::string_view prefix, std::string_view name) {
    std::string file = std::string(prefix) + "-" + std::to_string(::getpid());
    if (!name.empty()) {
        file += "-" + std::string(name);
    }
    return file + ".fdb";
}

}  // namespace velmor::testkit
