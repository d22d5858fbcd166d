// Linked into every bench: the build's engine root (SuperClassic) unless FIREBIRD names
// another, set before main, so a bench run from the build shares its database files with the
// server it starts, as the tests do under CTest.
#include <cstdlib>

namespace {

const bool engine_root_set = ::setenv("FIREBIRD", VELMOR_FBROOT, 0) == 0;

}  // namespace
