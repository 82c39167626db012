# The modules' cycle check (cmake/module_cycles.cmake), run as a script:
#   cmake -DQARTO_SOURCE_DIR=<tree> -DWORK_DIR=<scratch folder> -P module_cycles_test.cmake
# First the walk on made-up module lists, then the configure step of tiny
# projects whose modules do and do not use each other.
cmake_minimum_required(VERSION 3.25)
include(${QARTO_SOURCE_DIR}/cmake/module_cycles.cmake)


function(expect_equal what got want)
  if(NOT "${got}" STREQUAL "${want}")
    message(SEND_ERROR "${what}:\n  got  [${got}]\n  want [${want}]")
  endif()
endfunction()

# A made-up module list: `uses` is "module:dep,dep" items. Each case names
# its modules afresh, so no use is left over from another case.
function(cycles_of out)
  set(modules)
  foreach(item IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${item}")
    list(GET parts 0 module)
    list(APPEND modules ${module})
    list(LENGTH parts n)
    if(n GREATER 1)
      list(GET parts 1 deps)
      string(REPLACE "," ";" deps "${deps}")
      qarto_module_uses(${module} ${deps})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY QARTO_MODULES ${modules})
  qarto_module_cycles(found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# One way, with a diamond and a use of something that is no module.
cycles_of(found "core1" "json1:core1,fmt::fmt" "render1:core1,json1" "scene1:render1,json1,core1")
expect_equal("a diamond has no cycle" "${found}" "")

# Two modules that use each other, declared in either order.
cycles_of(found "a2:b2" "b2:a2")
expect_equal("a pair" "${found}" "a2 -> b2 -> a2")
cycles_of(found "core3" "glyph3:core3,import3" "import3:core3,glyph3")
expect_equal("a pair over a shared module" "${found}" "glyph3 -> import3 -> glyph3")

# A longer loop, reached from a module outside it, and a module that uses itself.
cycles_of(found "top4:a4" "a4:b4" "b4:c4" "c4:a4" "self4:self4")
expect_equal("a loop of three and a module using itself" "${found}" "a4 -> b4 -> c4 -> a4;self4 -> self4")

# Two separate cycles are both named.
cycles_of(found "a5:b5" "b5:a5" "c5:d5" "d5:c5" "e5:a5,c5")
expect_equal("two cycles" "${found}" "a5 -> b5 -> a5;c5 -> d5 -> c5")

# The configure step: a tiny project of modules made by add_module.
function(configure_modules name body out_result out_text)
  set(dir ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(${name} NONE)\n"
       "add_library(fmt::fmt INTERFACE IMPORTED)\n"
       "include(${QARTO_SOURCE_DIR}/cmake/modules.cmake)\n${body}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

configure_modules(one_way "add_module(fake core)\nadd_module(fake glyph DEPS fake/core)\nadd_module(fake import DEPS fake/core fake/glyph)\n" result text)
expect_equal("modules used one way configure" "${result}" "0")

configure_modules(declared "add_module(fake glyph DEPS fake/import)\nadd_module(fake import DEPS fake/glyph)\n" result text)
if(result EQUAL 0 OR NOT text MATCHES "form a cycle" OR NOT text MATCHES "fake_glyph -> fake_import -> fake_glyph")
  message(SEND_ERROR "two modules that declare each other must stop the configure step, naming both:\n${text}")
endif()

# A link made outside add_module counts as a use.
configure_modules(linked "add_module(fake glyph)\nadd_module(fake import DEPS fake/glyph)\ntarget_link_libraries(fake_glyph INTERFACE fake_import)\n" result text)
if(result EQUAL 0 OR NOT text MATCHES "fake_glyph -> fake_import -> fake_glyph")
  message(SEND_ERROR "a module linked back to its user outside add_module must stop the configure step:\n${text}")
endif()
