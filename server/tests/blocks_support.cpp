/*
 * Turns the server's packet replies into plain rows that tests can compare, and drives the calls
 * that fetch them. Both the probe reader and the road go through parse_packet, so a bad status or
 * body fails the test there and reaches them as a packet without rows. They handle that case
 * themselves, because the expectations used here record a failure and let the code run on.
 */
#include "server/tests/blocks_support.h"

#include <pugixml.hpp>

#include "platform/text/numbers.h"

namespace velmor::server::testing {

Packet parse_packet(const Reply& reply) {
    Packet packet;
    EXPECT_EQ(reply.status, 200) << reply.body;
    pugi::xml_document doc;
    if (!doc.load_string(reply.body.c_str())) {
        ADD_FAILURE() << "not a packet: " << reply.body;
        return packet;
    }
    const pugi::xml_node root = doc.child("DATAPACKET");
    // Without the root the loops below find nothing, and the caller gets an empty packet along
    // with the failure.
    EXPECT_TRUE(root) << reply.body;
    for (const pugi::xml_node f : root.child("METADATA").child("FIELDS").children("FIELD")) {
        packet.fields.emplace_back(f.attribute("attrname").value());
    }
    for (const pugi::xml_node r : root.child("ROWDATA").children("ROW")) {
        PacketRow row;
        // Only attributes present in the row get an entry, so a missing key means absent and an
        // empty value means sent empty.
        for (const pugi::xml_attribute a : r.attributes()) {
            row.emplace(a.name(), a.value());
        }
        packet.rows.push_back(std::move(row));
    }
    return packet;
}

void set_block_size(ServerHarness& server, std::optional<std::string> value) {
    // Starting from the defaults each time keeps an earlier test's size from lingering.
    ConexionIni ini = server.default_ini();
    ini.registros = std::move(value);
    server.write_ini(ini);
}

int probe_value(const ServerHarness& server, std::string_view method,
                const std::vector<std::string>& params, std::string_view key) {
    const Packet p = parse_packet(server.call(method, params));
    EXPECT_EQ(p.rows.size(), 1u);
    if (p.rows.empty()) {
        return 0;
    }
    const auto it = p.rows[0].find(std::string(key));
    return it == p.rows[0].end() ? 0 : static_cast<int>(*text::parse_int(it->second));
}

std::vector<PacketRow> road(const ServerHarness& server, std::string_view method,
                            std::string_view key, int last,
                            const std::vector<std::string>& params_before,
                            const std::vector<std::string>& params_after) {
    std::vector<PacketRow> all;
    int marker = 0;
    while (marker < last) {
        std::vector<std::string> params = params_before;
        params.push_back(std::to_string(marker));
        params.insert(params.end(), params_after.begin(), params_after.end());
        const Packet p = parse_packet(server.call(method, params));
        // An early end is not reported here, so callers that need the whole catalogue must check
        // the number of rows.
        if (p.rows.empty()) {
            break;
        }
        const int next = static_cast<int>(*text::parse_int(p.rows.back().at(std::string(key))));
        EXPECT_GT(next, marker) << method << " does not move after " << marker;
        // The expectation above does not stop the loop; without this break a server repeating the
        // same block would keep it running forever. The repeated block is not added.
        if (next <= marker) {
            break;
        }
        all.insert(all.end(), p.rows.begin(), p.rows.end());
        marker = next;
    }
    return all;
}

}  // namespace velmor::server::testing
