#pragma once
// The demo company of scripts/demo, made and kept current as the office keeps a company: the
// ERP's scripts, then the connection tool's "Convertir Versiones" with the tool's files of a
// folder ("QvIni", "Metadatos.txt", "qvMetadatos.fdb"), then the demo data. A kept company takes
// the versioned scripts above its version the same way on every run.
#include <filesystem>
#include <string>

#include "sql/demo_data.h"

namespace velmor::erp {

// Makes the company at path (no file may be there); the file is removed again on failure.
// Throws std::runtime_error with the tool's or the database's text.
void make_demo_company(const std::filesystem::path& path, const std::filesystem::path& tool_folder,
                       const DemoSize& size = {});

struct KeptCompany {
    bool predates = false;  // made before the current demo: it must be made anew
    std::string text;       // the tool's closing notice, or what the company lacks
};

// A kept company: the versioned scripts above its version, one committed version at a time;
// nothing is run on a company that predates the current demo (no version table, or no default
// currency of id kDefaultCurrencyId). Throws std::runtime_error when the tool fails.
KeptCompany upgrade_demo_company(const std::filesystem::path& path,
                                 const std::filesystem::path& tool_folder);

}  // namespace velmor::erp
