# The statement compilers.
list(APPEND KORVO_COMPILER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/array_descriptors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/block_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_statement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_statement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/declarations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/do_loops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external_declarations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_statement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/go_to_statements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io_control_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/namelist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runtime_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statement_tokens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stop_pause.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_end.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit_support.cpp)
