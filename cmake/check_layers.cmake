# Checks every #include "..." of the layers' sources against the layers
# they may use, because all headers share one include root and the linker
# alone would let an upward include through.
#   cmake -DROOT=<source tree> [-DSTAMP=<file touched on success>] -P check_layers.cmake
# Tests (*_test.cc) are left out: one test binary links every layer.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "check_layers: ROOT is not set")
endif()

# Each layer, lowest first, with the folders it owns; a layer may include
# its own headers and those of the layers before it in its `uses` list.
set(LAYERS platform image fs config view ui cli app)
set(platform_DIRS platform)
set(platform_USES platform)
set(image_DIRS image)
set(image_USES platform image)
set(fs_DIRS fs)
set(fs_USES platform image fs)
set(config_DIRS config)
set(config_USES platform image fs config)
set(view_DIRS view)
set(view_USES platform image fs config view)
set(ui_DIRS ui)
set(ui_USES platform image fs config view ui)
set(cli_DIRS cli)
set(cli_USES platform image fs config view cli)
set(app_DIRS app ui/wx)
set(app_USES platform image fs config view ui app)

# The layer that owns `path` (relative to ROOT), or "" for none. ui/wx is
# the window's toolkit half and belongs to the program, not to ui.
function(layer_of path out)
  set(found "")
  set(longest 0)
  foreach(layer ${LAYERS})
    foreach(dir ${${layer}_DIRS})
      string(LENGTH "${dir}" n)
      if(path MATCHES "^${dir}/" AND n GREATER longest)
        set(found ${layer})
        set(longest ${n})
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(violations "")
foreach(layer ${LAYERS})
  foreach(dir ${${layer}_DIRS})
    file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${dir}/*.cc ${ROOT}/${dir}/*.h)
    foreach(source ${sources})
      if(source MATCHES "_test\\.cc$")
        continue()
      endif()
      layer_of(${source} own)
      if(NOT own STREQUAL layer)
        continue()  # a deeper folder of another layer (ui/wx in ui/)
      endif()
      file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
        if(included MATCHES "^tests/")
          set(target tests)
        else()
          layer_of(${included} target)
        endif()
        # Headers outside every layer (res/ pictures, generated files) are anyone's.
        if(target STREQUAL "" OR target IN_LIST ${layer}_USES)
          continue()
        endif()
        list(JOIN ${layer}_USES ", " allowed)
        string(APPEND violations
               "  ${source}: #include \"${included}\": the ${layer} layer may include only ${allowed}\n")
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that cross the layers the wrong way:\n${violations}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
