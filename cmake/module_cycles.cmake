# The modules' dependencies must run one way: a module never uses, however
# indirectly, a module that uses it. Each module's uses are kept in the global
# property QARTO_MODULE_DEPS_<module> (add_module sets it from DEPS), and
# qarto_module_cycles walks them. It needs no targets, so a script
# (tests/cmake/module_cycles_test.cmake) runs it on a made-up module list.

# Records that `module` uses `deps` (module names as targets: qartore_core).
function(qarto_module_uses module)
  set_property(GLOBAL APPEND PROPERTY QARTO_MODULE_DEPS_${module} ${ARGN})
endfunction()

# The cycles among the modules listed in QARTO_MODULES, one text per cycle
# met ("a -> b -> a"), in `out`; empty when there is none. A depth-first walk
# with an explicit stack: every cycle closes on a module still on the stack,
# and the stack from there is the cycle. Each cycle is reported once, from
# the module the walk reached first; modules that share several cycles may
# show more than one of them.
function(qarto_module_cycles out)
  get_property(modules GLOBAL PROPERTY QARTO_MODULES)
  set(cycles)
  foreach(module IN LISTS modules)
    get_property(deps_${module} GLOBAL PROPERTY QARTO_MODULE_DEPS_${module})
    # Uses of something that is no module (a package's target) lead nowhere.
    set(kept)
    foreach(dep IN LISTS deps_${module})
      if(dep IN_LIST modules AND NOT dep IN_LIST kept)
        list(APPEND kept ${dep})
      endif()
    endforeach()
    set(deps_${module} ${kept})
  endforeach()
  foreach(root IN LISTS modules)
    if(DEFINED state_${root})
      continue()
    endif()
    set(stack ${root})
    set(state_${root} open)
    set(next_${root} 0)
    while(stack)
      list(GET stack -1 module)
      list(LENGTH deps_${module} count)
      if(next_${module} LESS count)
        list(GET deps_${module} ${next_${module}} dep)
        math(EXPR next_${module} "${next_${module}} + 1")
        if(NOT DEFINED state_${dep})
          list(APPEND stack ${dep})
          set(state_${dep} open)
          set(next_${dep} 0)
        elseif(state_${dep} STREQUAL "open")
          list(FIND stack ${dep} at)
          list(SUBLIST stack ${at} -1 cycle)
          list(APPEND cycle ${dep})
          list(JOIN cycle " -> " text)
          list(APPEND cycles "${text}")
        endif()
      else()
        set(state_${module} done)
        list(POP_BACK stack)
      endif()
    endwhile()
  endforeach()
  set(${out} "${cycles}" PARENT_SCOPE)
endfunction()

# Stops the configure step when the modules' uses form a cycle, naming every
# cycle met. Links made to a module's target outside add_module count too.
function(qarto_check_module_cycles)
  get_property(modules GLOBAL PROPERTY QARTO_MODULES)
  foreach(module IN LISTS modules)
    if(TARGET ${module})
      get_target_property(links ${module} LINK_LIBRARIES)
      get_target_property(interface_links ${module} INTERFACE_LINK_LIBRARIES)
      foreach(link IN LISTS links interface_links)
        if(link IN_LIST modules)
          qarto_module_uses(${module} ${link})
        endif()
      endforeach()
    endif()
  endforeach()
  qarto_module_cycles(cycles)
  if(cycles)
    list(JOIN cycles "\n  " text)
    message(FATAL_ERROR "The modules' dependencies form a cycle; a module may not use, even through others, "
                        "a module that uses it:\n  ${text}\n"
                        "Move what both need into a module both use, or let one stop using the other.")
  endif()
endfunction()
