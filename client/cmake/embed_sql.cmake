# Writes a C++ source holding every script of SQL_DIR (name order) as raw string literals.
# Run with cmake -P; the output is rewritten only when its text changes.
file(GLOB files RELATIVE ${SQL_DIR} ${SQL_DIR}/*.sql)
list(SORT files)
set(body "")
foreach(f ${files})
  file(READ ${SQL_DIR}/${f} text)
  string(FIND "${text}" ")KXSQL\"" bad)
  if(NOT bad EQUAL -1)
    message(FATAL_ERROR "${SQL_DIR}/${f} holds the literal delimiter )KXSQL\"")
  endif()
  string(APPEND body "    {\"${f}\", R\"KXSQL(${text})KXSQL\"},\n")
endforeach()

set(out "// Generated from client/sql at build time; do not edit.
#include \"client/sql_scripts.h\"

namespace velmor::client {
namespace {
constexpr SqlScript kScripts[] = {
${body}};
}  // namespace

std::span<const SqlScript> sql_scripts() { return kScripts; }

}  // namespace velmor::client
")

if(EXISTS ${OUT})
  file(READ ${OUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL out)
  file(WRITE ${OUT} "${out}")
endif()
