# Instruction emission and object output.
list(APPEND KORVO_COMPILER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/buffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug_symbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external_symbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inline_assembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instruction_encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/librarian.cpp
  ${CMAKE_CURRENT_LIST_DIR}/object_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opcode_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peephole_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peephole_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relocations.cpp)
