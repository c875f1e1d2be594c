# The expression trees.
list(APPEND KORVO_COMPILER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/arithmetic_simplification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/array_elements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compile_entries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/constant_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dimension_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expression_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/function_references.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intrinsic_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intrinsics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logical_character.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operator_reductions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operator_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_sharing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/substrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_printer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/type_conversion.cpp)
