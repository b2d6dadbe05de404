# Installs the kit component into a fresh PREFIX and runs the installed preview --screens and
# view on SAMPLE: they must run the viewer and the preloads installed beside it, not the build
# tree's.
# The installed viewer is wrapped by a script that notes the harness it was started with.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --component kit
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ended with ${status}")
endif()
set(tools ${PREFIX}/lib/subway-data)
foreach(file bin/subway-data lib/subway-data/subway_here lib/subway-data/${HARNESS_NAME}
             lib/subway-data/${VIEW_NAME})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "the kit component installs no ${file}")
  endif()
endforeach()

file(RENAME ${tools}/subway_here ${tools}/subway_here.real)
file(WRITE ${tools}/subway_here
     "#!/bin/sh\nprintf '%s' \"$LD_PRELOAD\" > '${PREFIX}/started'\nexec \"$0.real\" \"$@\"\n")
execute_process(COMMAND chmod +x ${tools}/subway_here)

execute_process(COMMAND ${PREFIX}/bin/subway-data preview --device-root ./ --screens ${PREFIX}/shots
                        ${SAMPLE} 0 ${PREFIX}/map.png
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed preview --screens ended with ${status}: ${err}")
endif()
if(NOT EXISTS ${PREFIX}/started)
  message(FATAL_ERROR "the installed preview --screens ran another viewer than ${tools}/subway_here:\n${out}")
endif()
file(READ ${PREFIX}/started preload)
if(NOT preload STREQUAL "${tools}/${HARNESS_NAME}")
  message(FATAL_ERROR "the viewer ran under the harness '${preload}', not ${tools}/${HARNESS_NAME}")
endif()
foreach(shot map-view station-page menu)
  if(NOT EXISTS ${PREFIX}/shots/${shot}.png)
    message(FATAL_ERROR "no ${shot}.png from the installed kit:\n${out}")
  endif()
endforeach()

# view, headless here: the harness (preloaded into the kit, which passes it on) ends the viewer.
file(REMOVE ${PREFIX}/started)
file(WRITE ${PREFIX}/script.txt "key tab\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${tools}/${HARNESS_NAME}
                        SUBWAY_HARNESS_SCRIPT=${PREFIX}/script.txt
                        "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:verify_asan_link_order=0"
                        ${PREFIX}/bin/subway-data view ${SAMPLE} 0
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed view ended with ${status}: ${err}")
endif()
file(READ ${PREFIX}/started preload)
if(NOT preload STREQUAL "${tools}/${VIEW_NAME} ${tools}/${HARNESS_NAME}")
  message(FATAL_ERROR "the viewer ran with the preloads '${preload}', not ${tools}/${VIEW_NAME}")
endif()
file(REMOVE_RECURSE ${PREFIX})
