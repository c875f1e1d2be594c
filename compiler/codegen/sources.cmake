# The code generator.
list(APPEND KORVO_COMPILER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/placeholders.cpp)
