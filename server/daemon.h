#pragma once
// The server process: command line, service installation, start-up, serving until SIGTERM or
// SIGINT, heartbeat every five minutes.
#include <chrono>

namespace velmor::server {

inline constexpr const char* kServiceName = "API_Velmor_Ruta";
inline constexpr const char* kServiceDisplayName = "API Velmor Ruta";
// Environment variable that names the program folder (else "--dir", else the executable's).
inline constexpr const char* kFolderVariable = "VELMOR_SERVER_DIR";
inline constexpr const char* kHeartbeatFile = "Latido.txt";
inline constexpr std::chrono::minutes kHeartbeatInterval{5};

// The program's main: exit status 0 after a clean stop or a done installation, 1 when the
// start-up or the installation failed, 2 on a bad command line.
int server_main(int argc, char** argv);

}  // namespace velmor::server
