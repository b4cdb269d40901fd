# Runs the layer check over a small tree with known faults: an upward include and includes
# between two folders of one layer must be found, and nothing else.
execute_process(COMMAND ${LAYERCHECK} ${FIXTURE} ${FIXTURE}/layers.txt
                OUTPUT_VARIABLE output RESULT_VARIABLE result)
file(STRINGS ${EXPECTED} expected_lines)
string(REPLACE "\n" ";" output_lines "${output}")
list(REMOVE_ITEM output_lines "")
list(SORT expected_lines)
list(SORT output_lines)
list(APPEND expected_lines "3 include(s) break the layers")
list(SORT expected_lines)
if(NOT result EQUAL 1 OR NOT output_lines STREQUAL expected_lines)
  message(FATAL_ERROR "layercheck found (exit ${result}):\n${output}\nexpected:\n${expected_lines}")
endif()
