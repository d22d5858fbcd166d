#pragma once
// The agents whose uploads wait on their row in this process.
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace velmor::server::uploads {

// At most one call of an agent waits on the agent's row at a time: a row held elsewhere (an
// office program, a stuck upload) then keeps one worker, not all of them. Only saves workers;
// the row lock is what keeps the uploads of several server processes apart.
class AgentWaits {
  public:
    // The turn of one call to wait on its agent's row; empty when another call of the agent
    // waits already. Given back when it goes.
    class Turn {
      public:
        Turn() = default;
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&&) = delete;
        ~Turn();
        explicit operator bool() const { return owner_ != nullptr; }

      private:
        friend class AgentWaits;
        Turn(AgentWaits& owner, std::string key) : owner_(&owner), key_(std::move(key)) {}
        AgentWaits* owner_ = nullptr;
        std::string key_;
    };

    Turn enter(std::string_view clave);

  private:
    void leave(const std::string& key);
    std::mutex mutex_;
    std::unordered_set<std::string> waiting_;
};

}  // namespace velmor::server::uploads
