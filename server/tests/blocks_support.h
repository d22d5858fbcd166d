#pragma once
// Helpers of the block download tests: packets read as rows of attributes, block sizes, and
// the road of a catalogue from the first block to the probe's key.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/server.h"

namespace velmor::server::testing {

using namespace velmor::testkit;

using PacketRow = std::map<std::string, std::string>;

struct Packet {
    std::vector<std::string> fields;  // FIELD attrname, in order
    std::vector<PacketRow> rows;
};

// Parses a packet reply; fails the test when the body is not a packet.
Packet parse_packet(const Reply& reply);

// Writes REGISTROS_A_SINCRONIZAR (nullopt: the key is absent).
void set_block_size(ServerHarness& server, std::optional<std::string> value);

// The probe's value: the key attribute of its one row, 0 when absent.
int probe_value(const ServerHarness& server, std::string_view method,
                const std::vector<std::string>& params, std::string_view key);

// Blocks of method after each block's last key, from 0 until the key reaches last or a block
// comes back empty. params_before and params_after go around the last key.
std::vector<PacketRow> road(const ServerHarness& server, std::string_view method,
                            std::string_view key, int last,
                            const std::vector<std::string>& params_before,
                            const std::vector<std::string>& params_after = {});

}  // namespace velmor::server::testing
