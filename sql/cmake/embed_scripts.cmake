# Writes a C++ source holding every script of ERP_DIR and KXRUTA_DIR (name order) as raw
# string literals. Run with cmake -P; the output is rewritten only when its text changes.
function(velmor_embed_list var dir)
  file(GLOB files RELATIVE ${dir} ${dir}/*.sql)
  list(SORT files)
  set(body "")
  foreach(f ${files})
    file(READ ${dir}/${f} text)
    string(FIND "${text}" ")VSQL\"" bad)
    if(NOT bad EQUAL -1)
      message(FATAL_ERROR "${dir}/${f} holds the literal delimiter )VSQL\"")
    endif()
    string(APPEND body "    {\"${f}\", R\"VSQL(${text})VSQL\"},\n")
  endforeach()
  set(${var} "${body}" PARENT_SCOPE)
endfunction()

velmor_embed_list(erp ${ERP_DIR})
velmor_embed_list(kxruta ${KXRUTA_DIR})

set(out "// Generated from sql/erp and sql/kxruta at build time; do not edit.
#include \"sql/erp_schema.h\"

namespace velmor::erp {
namespace {
constexpr Script kErp[] = {
${erp}};
constexpr Script kKxruta[] = {
${kxruta}};
}  // namespace

std::span<const Script> erp_scripts() { return kErp; }
std::span<const Script> kxruta_scripts() { return kKxruta; }

}  // namespace velmor::erp
")

if(EXISTS ${OUT})
  file(READ ${OUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL out)
  file(WRITE ${OUT} "${out}")
endif()
