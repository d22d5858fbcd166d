// Resume markers in "Sincronizaciones.ini".
#include <gtest/gtest.h>

#include "client/sync/markers.h"
#include "platform/files/files.h"
#include "platform/ini/ini.h"
#include "testing/temp_dir.h"

namespace velmor::sync {
namespace {

using testkit::TempDir;
namespace fs = std::filesystem;

// Follows one marker file from absent to created, written, read and reset, with two agents sharing
// it under separate sections.
TEST(Markers, CreateWriteReadPerSection) {
    TempDir dir;
    const MarkerFile markers(dir.path() / "Sincronizaciones.ini");
    std::string error;
    Marker m;
    // No file: an empty catalogue, which matches no step.
    ASSERT_TRUE(markers.Consultar("A1", m, error));
    EXPECT_EQ(m.catalogo, "");
    EXPECT_FALSE(step_runs(m, "CLIENTES"));

    markers.create("A1");
    ASSERT_TRUE(markers.Consultar("A1", m, error));
    EXPECT_EQ(m.catalogo, "TODOS");
    EXPECT_EQ(m.id, 0);

    ASSERT_TRUE(markers.Registrar(Road::Blocks, "ARTICULOS", "A1", 1500, 0, error));
    // A second section, written after A1's; the reads below show that neither overwrites the
    // other.
    ASSERT_TRUE(markers.Registrar(Road::Incremental, "CLIENTES", "B2", 7, 3, error));
    ASSERT_TRUE(markers.Consultar("A1", m, error));
    EXPECT_EQ(m.catalogo, "ARTICULOS");
    EXPECT_EQ(m.id, 1500);
    EXPECT_EQ(m.road, "BLOQUES");
    // With the marker on ARTICULOS that step runs, while a step of another name does not.
    EXPECT_TRUE(step_runs(m, "ARTICULOS"));
    EXPECT_FALSE(step_runs(m, "CLIENTES"));
    ASSERT_TRUE(markers.Consultar("B2", m, error));
    EXPECT_EQ(m.catalogo, "CLIENTES");
    EXPECT_EQ(m.num_registro, 3);

    // create() leaves an existing file alone.
    markers.create("C3");
    ASSERT_TRUE(markers.Consultar("A1", m, error));
    EXPECT_EQ(m.catalogo, "ARTICULOS");

    ASSERT_TRUE(markers.Reiniciar(Road::Blocks, "A1", error));
    ASSERT_TRUE(markers.Consultar("A1", m, error));
    EXPECT_EQ(m.catalogo, "TODOS");
    EXPECT_EQ(m.id, 0);
}

TEST(Markers, LenientValues) {
    TempDir dir;
    const fs::path file = dir.path() / "Sincronizaciones.ini";
    files::write_file_atomic(file, "[A1]\r\nCATALOGO=\r\nID=abc\r\nNUM_REGISTRO=\r\n",
                             fs::perms::owner_read | fs::perms::owner_write);
    const MarkerFile markers(file);
    Marker m;
    std::string error;
    ASSERT_TRUE(markers.Consultar("A1", m, error));
    EXPECT_EQ(m.catalogo, "TODOS");
    EXPECT_EQ(m.id, 0);
    EXPECT_EQ(m.num_registro, 0);
}

// marker_for() hands a marker on unchanged when the road is its own. For the other road it gives
// one that lets any step run from id 0, so the 1500 reached by blocks is not taken for a position
// in the incremental road.
TEST(Markers, AMarkerOfOneRoadIsIdleOnTheOther) {
    const Marker blocks{"ARTICULOS", 1500, 0, "BLOQUES"};
    const Marker incremental{"CLIENTES", 40, 12, "INCREMENTAL"};
    const Marker older{"CLIENTES", 40, 0, ""};
    EXPECT_TRUE(step_runs(marker_for(blocks, Road::Incremental), "CIUDADES"));
    EXPECT_EQ(marker_for(blocks, Road::Incremental).id, 0);
    EXPECT_FALSE(step_runs(marker_for(blocks, Road::Blocks), "CIUDADES"));
    EXPECT_EQ(marker_for(blocks, Road::Blocks).id, 1500);
    EXPECT_TRUE(step_runs(marker_for(incremental, Road::Blocks), "CIUDADES"));
    EXPECT_FALSE(step_runs(marker_for(incremental, Road::Incremental), "CIUDADES"));
    // A marker without a road (older clients) holds for both.
    EXPECT_FALSE(step_runs(marker_for(older, Road::Blocks), "CIUDADES"));
    EXPECT_FALSE(step_runs(marker_for(older, Road::Incremental), "CIUDADES"));
}

// The two calls fail differently: Registrar() returns false and fills `error`, while create()
// throws.
TEST(Markers, AFileThatCannotBeWrittenIsAnError) {
    TempDir dir;
    // A folder where the file should be: nothing can be written over it.
    fs::create_directories(dir.path() / "Sincronizaciones.ini");
    const MarkerFile markers(dir.path() / "Sincronizaciones.ini");
    std::string error;
    EXPECT_FALSE(markers.Registrar(Road::Blocks, "CLIENTES", "A1", 5, 0, error));
    // rfind() from position 0 can match only at the start, so the message must begin with this
    // text; what follows it is free.
    EXPECT_EQ(error.rfind("Error al registrar último dato sincronizado.", 0), 0u) << error;
    // A program folder that is a file: the file cannot be created.
    files::write_file_atomic(dir.path() / "plano", "x", fs::perms::owner_all);
    const MarkerFile other(dir.path() / "plano" / "Sincronizaciones.ini");
    EXPECT_ANY_THROW(other.create("A1"));
}

}  // namespace
}  // namespace velmor::sync
