#pragma once
// Reading the per-record replies in the tests: the document, its items and their elements.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/documents/binding.h"
#include "testing/server.h"

namespace velmor::server::testing {

using namespace velmor::testkit;

// The first item of the root of a 200 reply, or a null node.
inline pugi::xml_node first_item(const documents::XmlDocument& doc) {
    return doc.document_element().first_child();
}

inline std::string child(pugi::xml_node item, const char* name) {
    return item.child(name).text().get();
}

inline std::vector<std::string> child_names(pugi::xml_node item) {
    std::vector<std::string> names;
    for (pugi::xml_node c : item.children()) {
        names.emplace_back(c.name());
    }
    return names;
}

// Posts the call, expects status 200 and parses the body.
inline documents::XmlDocument document_of(const ServerHarness& server, std::string_view method,
                                          const std::vector<std::string>& params) {
    const Reply r = server.call(method, params);
    EXPECT_EQ(r.status, 200) << r.body;
    return documents::XmlDocument(r.body);
}

}  // namespace velmor::server::testing
