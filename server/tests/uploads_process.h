#pragma once
// A second server process (API_VelmorRuta) with a program folder of its own over the company
// database of the test's in-process server.
#include <sys/types.h>

#include <string_view>
#include <vector>

#include "server/tests/harness.h"

namespace velmor::server::testing {

class ServerProcess {
  public:
    // Starts the process with this Conexion.ini on a free loopback port and waits for it.
    explicit ServerProcess(const ConexionIni& ini);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    Reply call(std::string_view method, const std::vector<std::string>& params) const;

  private:
    TempFolder folder_{"server-process"};
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace velmor::server::testing
