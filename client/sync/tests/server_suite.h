#pragma once
// A gtest fixture of a device's runs against the real server on 127.0.0.1: one server per test
// suite, started by the suite's SetUpTestSuite through start(), and the device's recorders in
// each test.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "client/sync/tests/sync_support.h"
#include "testing/server.h"

namespace velmor::sync::testing {

template <class Suite>
class ServerSuite : public ::testing::Test {
  protected:
    static void start(const testkit::ServerOptions& options) {
        server_ = std::make_unique<testkit::ServerHarness>(options);
    }
    static void TearDownTestSuite() { server_.reset(); }

    // A driver of the device (loopback_driver) against the suite's server.
    SyncDriver device_driver(LocalDatabase& local, Transport& wire,
                             const std::map<std::string, std::string>& keys = {}) {
        return loopback_driver(local, wire, server_->port(), keys, prompt, progress, hooks);
    }
    // "Sincronizar todo" of a period with the catalogue roads against the suite's server.
    RunResult run_roads(LocalDatabase& local, Transport& wire, Period period,
                        const std::map<std::string, std::string>& keys = {}) {
        return run_catalogue_roads(local, wire, server_->port(), period, keys, prompt, progress,
                                   hooks);
    }

    RecordingPrompt prompt;
    NullProgress progress;
    RecordingHooks hooks;
    static inline std::unique_ptr<testkit::ServerHarness> server_;
};

}  // namespace velmor::sync::testing
