# The layer check on a small tree: every wrong include is reported with its
# file, the include and the rule, and the run fails; allowed ones (a layer
# below, the same layer, ui/wx on ui, resources, system headers, tests) are not.
#   cmake -DCHECK=<check_layers.cmake> -DTREE=<tree> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE} -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong includes:\n${out}")
endif()

set(expected
  "platform/env.h: #include \"tests/support/fixture_builder.h\": the platform layer may include only platform"
  "image/mount.cc: #include \"fs/dos2/disk.h\": the image layer may include only platform, image"
  "fs/dos2/disk.h: #include \"config/file_types.h\": the fs layer may include only platform, image, fs"
  "config/types.h: #include \"view/rows.h\": the config layer may include only platform, image, fs, config"
  "ui/presenter.cc: #include \"ui/wx/window.h\": the ui layer may include only platform, image, fs, config, view, ui"
  "cli/ls.cc: #include \"ui/presenter.h\": the cli layer may include only platform, image, fs, config, view, cli")
foreach(line ${expected})
  string(FIND "${out}" "  ${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not reported: ${line}\nthe check said:\n${out}")
  endif()
endforeach()

# Exactly those: one report line each.
string(REGEX MATCHALL "#include \"[^\n]*may include only" reports "${out}")
list(LENGTH reports got)
list(LENGTH expected want)
if(NOT got EQUAL want)
  message(FATAL_ERROR "${got} reports, ${want} expected:\n${out}")
endif()
