#pragma once
// Deterministic demo company for a database made by create_company_database.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/db/db.h"
#include "platform/text/dates.h"

namespace velmor::erp {

struct DemoSize {
    int articles = 200;
    int customers = 100;
    int agents = 3;  // the first is the demo agent (serial "DEMO-0001", key "A1")
    int warehouses = 3;
    int cities = 20;
    int lines = 12;                // article lines, spread over groups of four
    int charges_per_customer = 2;  // open receivable charges
    // Day the charges' dates and due dates are counted from; today when unset.
    std::optional<text::Date> today;

    DemoSize& set_articles(int v) {
        articles = v;
        return *this;
    }
    DemoSize& set_customers(int v) {
        customers = v;
        return *this;
    }
    DemoSize& set_agents(int v) {
        agents = v;
        return *this;
    }
};

// Serial and key of the demo agent.
inline constexpr std::string_view kDemoSerial = "DEMO-0001";
inline constexpr std::string_view kDemoAgentKey = "A1";
// The company's default (local) currency, where the ERPs keep it and the client's orders name
// it; no other row of the demo takes this id.
inline constexpr std::int32_t kDefaultCurrencyId = 1;

// Fills an empty company database in one transaction. Ids are taken from the document-id
// generator so that later GEN_DOCTO_ID values never collide with them.
void fill_demo_data(db::Attachment& attachment, const DemoSize& size = {});

}  // namespace velmor::erp
