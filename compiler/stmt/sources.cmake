# The statement compilers.
list(APPEND KORVO_COMPILER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/block_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_statement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/do_loops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external_declarations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/go_to_statements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placeholders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stop_pause.cpp)
