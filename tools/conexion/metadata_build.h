#pragma once
// What the tool carries to prepare a company database, made from the scripts of sql/kxruta:
// a file "NNN_name.sql" numbered below 100 belongs to the starting script "Metadatos.txt"
// (joined in name order); every other file is one row of the scripts table, VERSION = NNN and
// METADATOS = the file's whole text (run with the script runner in the version's transaction, so
// it may hold "SET TERM" but no "COMMIT"). The objects table lists every table, procedure and
// trigger the scripts create, and the version table, in an order that drops each before what
// it depends on.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "sql/erp_schema.h"
#include "tools/conexion/descriptor.h"

namespace velmor::conexion {

struct VersionRow {
    std::string script;
    int version = 0;
};

struct ObjectRow {
    char type = 'T';  // 'P' procedure, 'T' table, 'G' trigger
    std::string name;
    int order = 0;
};

struct MetadataContent {
    std::string start_script;
    std::vector<VersionRow> versions;  // ascending
    std::vector<ObjectRow> objects;    // by drop order
};

// std::invalid_argument for a name without its number, two files of one number at or above
// 100, or a versioned script with a COMMIT.
MetadataContent metadata_content(std::span<const erp::Script> scripts,
                                 const std::string& version_table);

// Creates the metadata database at path (replacing a file there) with the descriptor's
// scripts and objects tables and the content's rows.
void build_metadata_database(const std::filesystem::path& path, const Descriptor& descriptor,
                             const MetadataContent& content);

}  // namespace velmor::conexion
