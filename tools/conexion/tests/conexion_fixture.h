#pragma once
// The tool's folder for tests: its own key store, the descriptor of the product and, when
// asked, the metadata files, all under a test key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/files/files.h"
#include "testing/environment.h"
#include "testing/temp_dir.h"
#include "tools/conexion/notice.h"
#include "tools/conexion/package.h"

namespace velmor::conexion {
// Notices as the test output shows them.
inline void PrintTo(const Notice& n, std::ostream* os) {
    *os << "{" << static_cast<int>(n.kind) << ", \"" << n.text << "\"}";
}
}  // namespace velmor::conexion

namespace velmor::conexion::testing {

inline constexpr std::string_view kKey = "clave-de-prueba";

inline Descriptor product_descriptor() {
    const auto text = files::read_file(testkit::source_dir() / "tools" / "conexion" / "QvIni.txt");
    if (!text)
        throw std::runtime_error("tools/conexion/QvIni.txt not found");
    return parse_descriptor_values(*text);
}

class ToolFolder : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("VELMOR_REGISTRY", (folder / "registry.ini").c_str(), 1); }
    void TearDown() override { ::unsetenv("VELMOR_REGISTRY"); }
    // QvIni, Metadatos.txt and qvMetadatos.fdb beside the tool.
    void write_tool_files() { conexion::write_tool_files(folder.path(), descriptor, kKey); }

    testkit::TempDir folder{"conexion"};
    Descriptor descriptor = product_descriptor();
};

}  // namespace velmor::conexion::testing
