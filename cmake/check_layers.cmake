# Run as a test: cmake -DSOURCE_DIR=... -P check_layers.cmake
# Each layer includes only what lies beneath it; the libraries hold the same
# lines, and this names the file that crosses one.
set(rules
  # folder (its own files, not sub-folders) | includes it must not make
  "engine|platform/ui/,platform/peer/,platform/video/,platform/audio/,net/,server/,client/"
  "engine/misc|platform/ui/,platform/peer/,net/,server/,client/"
  "net|engine/,server/,client/,platform/ui/,platform/video/,platform/audio/"
  "net/containers|engine/,server/,client/,platform/ui/"
  "platform|platform/ui/,platform/peer/,platform/video/,platform/audio/,engine/,net/,server/,client/"
  "platform/peer|platform/ui/,engine/,net/,server/,client/"
  "platform/ui|platform/ui/wx/,engine/,net/,server/,client/"
  "server|client/,platform/ui/wx/"
  "server/ui|client/,platform/ui/wx/")
set(failures "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 forbidden)
  string(REPLACE "," ";" forbidden "${forbidden}")
  file(GLOB files "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  foreach(f ${files})
    file(STRINGS "${f}" includes REGEX "^#include \"")
    foreach(line ${includes})
      foreach(bad ${forbidden})
        string(FIND "${line}" "\"${bad}" at)
        if(NOT at EQUAL -1)
          file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
          list(APPEND failures "${rel}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "includes that cross a layer:\n  ${text}")
endif()
message(STATUS "layers: every include stays within its layer")
