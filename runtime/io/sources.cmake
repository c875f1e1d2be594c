# Sources of the input/output system.
list(APPEND BRENLIBC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/io_entries.s
  ${CMAKE_CURRENT_LIST_DIR}/io_system.c
  ${CMAKE_CURRENT_LIST_DIR}/io_units.c
  ${CMAKE_CURRENT_LIST_DIR}/io_statement.c
  ${CMAKE_CURRENT_LIST_DIR}/io_auxiliary.c
  ${CMAKE_CURRENT_LIST_DIR}/io_records.c
  ${CMAKE_CURRENT_LIST_DIR}/io_format.c
  ${CMAKE_CURRENT_LIST_DIR}/io_decimal.c
  ${CMAKE_CURRENT_LIST_DIR}/io_edit_output.c
  ${CMAKE_CURRENT_LIST_DIR}/io_edit_input.c
  ${CMAKE_CURRENT_LIST_DIR}/io_list_directed.c
  ${CMAKE_CURRENT_LIST_DIR}/io_namelist.c
  ${CMAKE_CURRENT_LIST_DIR}/io_transfer.c)
