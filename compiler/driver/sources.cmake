# The compiler driver and front-end services.
list(APPEND KORVO_COMPILER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/compiler_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compiler_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_text_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cross_references.cpp
  ${CMAKE_CURRENT_LIST_DIR}/directives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/end_of_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/external_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inline_statements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keywords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/labels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/macro_expander.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/numeric_constants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_sources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placeholders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/source_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statement_dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/symbol_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/symbol_table.cpp)
