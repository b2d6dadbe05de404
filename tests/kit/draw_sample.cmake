# Draws the sample networks into DEST once for the kit's tests: DEST.out, DEST.err and
# DEST.status keep what the drawer printed and its exit status.
file(REMOVE_RECURSE ${DEST})
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${KIT} draw --data-root ./ ${SOURCES} ${DEST}
                OUTPUT_FILE ${DEST}.out ERROR_FILE ${DEST}.err RESULT_VARIABLE status)
file(WRITE ${DEST}.status "${status}")
if(NOT status EQUAL 0)
  file(READ ${DEST}.err err)
  message(FATAL_ERROR "subway-data draw ended with ${status}: ${err}")
endif()
