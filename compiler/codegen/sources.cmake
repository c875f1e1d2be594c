# The code generator.
list(APPEND KORVO_COMPILER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/adjust_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assignment_arithmetic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_prepass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/character_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/check_sequences.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comparisons_logical.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conversions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/element_addressing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inline_specials.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intrinsic_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loop_optimiser_analysis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loop_optimiser_hoisting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loop_optimiser_replacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operand_instructions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/register_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_generator.cpp)
