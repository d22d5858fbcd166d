/*
 * Hands out one waiting turn per agent key: enter() puts the trimmed key in a set guarded by a
 * mutex, and the turn's destructor removes it. A moved-from turn has no owner, so a key is removed
 * once.
 */
#include "server/uploads_agent_waits.h"

#include <utility>

namespace velmor::server::uploads {

AgentWaits::Turn::Turn(Turn&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}

AgentWaits::Turn::~Turn() {
    if (owner_ != nullptr) {
        owner_->leave(key_);
    }
}

AgentWaits::Turn AgentWaits::enter(std::string_view clave) {
    // The database compares the key without its trailing blanks.
    const auto end = clave.find_last_not_of(' ');
    std::string key(clave.substr(0, end == std::string_view::npos ? 0 : end + 1));
    std::lock_guard lock(mutex_);
    if (!waiting_.insert(key).second) {
        return {};
    }
    return {*this, std::move(key)};
}

void AgentWaits::leave(const std::string& key) {
    std::lock_guard lock(mutex_);
    waiting_.erase(key);
}

}  // namespace velmor::server::uploads
