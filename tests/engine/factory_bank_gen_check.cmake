# Runs the factory bank generator on the real preset table and on broken copies of it: the real
# table must reproduce the embedded bank byte for byte, every broken copy must fail the build with
# a message that names the fault.
# Usage: cmake -DGEN=<generator> -DTABLE=<presets.csv> -DBANK=<built bank.fxb> -DWORK=<dir> -P this file
file(READ ${TABLE} table)
file(MAKE_DIRECTORY ${WORK})

execute_process(COMMAND ${GEN} ${TABLE} ${WORK}/good.fxb ${WORK}/good.cpp RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the real table fails: ${result}")
endif()
file(SHA256 ${WORK}/good.fxb produced)
file(SHA256 ${BANK} embedded)
if(NOT produced STREQUAL embedded)
  message(FATAL_ERROR "the generator is not deterministic")
endif()

# name | text to replace | replacement | expected message
set(cases
  "range|Over The Top   , 0         , 6.6 |Over The Top   , 0         , 60  |lies outside the parameter's range"
  "heading|SC1 Hz|SC1 Hertz|column 24 is 'SC1 Hertz'"
  "default|Default        , 0         , 0 |Default        , 0         , 1 |differs from the parameter's default"
  "switch|Default        , 0         , 0       , -inf    , 3          , on |Default        , 0         , 0       , -inf    , 3          , yes|expected on or off"
  "whole|Default        , 0         , 0       , -inf    , 3 |Default        , 0         , 0       , -inf    , 3.5|expected a whole number"
  "number|Over The Top   , 0         , 6.6 |Over The Top   , 0         , 6,6 |cells"
  "name|Densify        ,|Densify with a name far too long for the bank,|a name takes 1 to 28 characters"
  "programs|Densify        ,|# Densify        ,|exactly 18 programs")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 from)
  list(GET fields 2 to)
  list(GET fields 3 expected)
  string(FIND "${table}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: the table no longer contains '${from}'")
  endif()
  string(REPLACE "${from}" "${to}" broken "${table}")
  file(WRITE ${WORK}/${name}.csv "${broken}")
  execute_process(COMMAND ${GEN} ${WORK}/${name}.csv ${WORK}/${name}.fxb ${WORK}/${name}.cpp
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  string(FIND "${error}" "${expected}" found)
  if(result EQUAL 0 OR found EQUAL -1)
    message(FATAL_ERROR "${name}: expected failure with '${expected}', got ${result}: ${error}")
  endif()
endforeach()
