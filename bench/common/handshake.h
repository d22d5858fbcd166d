#pragma once
// The handshake as the agents' client makes it when it starts: GetClaveAgente with the laptop's
// serial, answered with the agent's key.
#include <string>
#include <string_view>

namespace velmor::bench {

inline constexpr std::string_view kHandshakeMethod = "GetClaveAgente";

// True when the reply body is the handshake answer naming the agent.
inline bool is_handshake_of(std::string_view body, std::string_view agent_key) {
    return body.starts_with("<RespuestaClaAgente><ClaveAgente>" + std::string(agent_key) +
                            "</ClaveAgente>");
}

}  // namespace velmor::bench
