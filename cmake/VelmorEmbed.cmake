# velmor_embed_scripts(<output.cpp> HEADER <include> NAMESPACE <ns> TYPE <struct>
#                      LISTS <array> <function> <dir> [<array> <function> <dir>...]
#                      COMMENT <text>)
# Generates <output.cpp> at build time: for each list, the *.sql files of <dir> (name order) as
# raw string literals in a constexpr <struct> array <array>[], returned by <function>() as a
# std::span. The same file, run with cmake -P, writes the source; it is rewritten only when its
# text changes.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(VELMOR_EMBED_HELPER ${CMAKE_CURRENT_LIST_FILE})

  function(velmor_embed_scripts output)
    cmake_parse_arguments(E "" "HEADER;NAMESPACE;TYPE;COMMENT" "LISTS" ${ARGN})
    list(LENGTH E_LISTS n)
    math(EXPR count "${n} / 3")
    math(EXPR rest "${n} % 3")
    if(count EQUAL 0 OR NOT rest EQUAL 0)
      message(FATAL_ERROR "velmor_embed_scripts: LISTS takes <array> <function> <dir> triples")
    endif()
    math(EXPR last "${count} - 1")
    set(defines "")
    set(scripts "")
    foreach(i RANGE ${last})
      math(EXPR at "${i} * 3")
      list(SUBLIST E_LISTS ${at} 3 entry)
      list(GET entry 0 array)
      list(GET entry 1 getter)
      list(GET entry 2 dir)
      file(GLOB dir_scripts CONFIGURE_DEPENDS ${dir}/*.sql)
      list(APPEND scripts ${dir_scripts})
      # The names are part of the command, so a file added, removed or renamed reruns it.
      set(names "")
      foreach(script ${dir_scripts})
        get_filename_component(name ${script} NAME)
        string(APPEND names "${name},")
      endforeach()
      file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${dir})
      list(APPEND defines -DARRAY_${i}=${array} -DFUNCTION_${i}=${getter} -DDIR_${i}=${dir}
        -DFROM_${i}=${from} -DNAMES_${i}=${names})
    endforeach()
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND}
        -DOUT=${output} -DHEADER=${E_HEADER} -DNAMESPACE=${E_NAMESPACE} -DTYPE=${E_TYPE}
        -DCOUNT=${count} ${defines}
        -P ${VELMOR_EMBED_HELPER}
      DEPENDS ${scripts} ${VELMOR_EMBED_HELPER}
      COMMENT "${E_COMMENT}"
      VERBATIM)
  endfunction()
  return()
endif()

# Script mode: the entries of one folder as lines of an array initialiser.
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

math(EXPR last "${COUNT} - 1")
set(froms "")
set(arrays "")
set(getters "")
foreach(i RANGE ${last})
  velmor_embed_list(body ${DIR_${i}})
  list(APPEND froms ${FROM_${i}})
  string(APPEND arrays "constexpr ${TYPE} ${ARRAY_${i}}[] = {\n${body}};\n")
  string(APPEND getters
    "std::span<const ${TYPE}> ${FUNCTION_${i}}() { return ${ARRAY_${i}}; }\n")
endforeach()
list(JOIN froms " and " from)

set(out "// Generated from ${from} at build time; do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {
namespace {
${arrays}}  // namespace

${getters}
}  // namespace ${NAMESPACE}
")

if(EXISTS ${OUT})
  file(READ ${OUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL out)
  file(WRITE ${OUT} "${out}")
endif()
