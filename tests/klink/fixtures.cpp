#include "fixtures.h"

namespace klink_test {
namespace {

constexpr std::uint16_t DIR32 = 6, REL32 = 20;

struct Routine {
  std::size_t function, begin;  // positions in the symbol list
  std::uint32_t size;
  std::uint16_t first_line;
};

// The routine's function symbol and its .bf.
Routine begin_routine(Object& object, const std::string& name, std::uint32_t size, std::uint16_t first_line) {
  Routine routine{object.symbols.size(), object.symbols.size() + 1, size, first_line};
  object.add({name, 0, 1, 0x20, 2, {aux_record({{4, size}})}});
  object.add({".bf", 0, 1, 0, 101, {aux_record({{4, first_line, 2}})}});
  return routine;
}

// The .ef; the function symbol and the .bf then point past the routine.
void end_routine(Object& object, const Routine& routine, std::uint32_t end, std::uint16_t last_line) {
  object.add({".ef", end, 1, 0, 101, {aux_record({{4, last_line, 2}})}});
  std::uint32_t next = object.next_index();
  object.symbols[routine.function].aux[0] = aux_record({{4, routine.size}, {12, next}});
  object.symbols[routine.begin].aux[0] = aux_record({{4, routine.first_line, 2}, {12, next}});
}

// COMMON /ABC/ with one INTEGER member at offset 4: the structure tag, the
// member, .eos; answers the tag's index.
std::uint32_t add_common_records(Object& object, const std::string& member, std::uint32_t size) {
  std::uint32_t tag = object.next_index();
  std::size_t tag_position = object.symbols.size();
  object.add({"_ABC_", 0, -2, 8, 10, {Bytes(18, 0)}});
  object.add({member, 4, -1, 4, 8, {}});
  object.add({".eos", size, -1, 0, 102, {aux_record({{0, tag}, {6, size}})}});
  object.symbols[tag_position].aux = {aux_record({{6, size, 2}, {12, object.next_index()}})};
  return tag;
}

// The block's external symbol: a COMMON of `size` bytes with its tag.
std::uint32_t add_common_external(Object& object, std::uint32_t tag, std::uint32_t size) {
  std::uint32_t index = object.next_index();
  object.add({"_ABC_", size, 0, 8, 2, {aux_record({{0, tag}, {6, size}})}});
  return index;
}

std::uint32_t add_undefined(Object& object, const std::string& name) {
  std::uint32_t index = object.next_index();
  object.add({name, 0, 0, 0, 2, {}});
  return index;
}

}  // namespace

Object main_program_object() {
  Bytes code = {0x55, 0x89, 0xE5,                    // push ebp; mov ebp, esp
                0xA1, 0x00, 0x00, 0x00, 0x00,        // mov eax, [.data]
                0xA3, 0x04, 0x00, 0x00, 0x00,        // mov [_ABC_ + 4], eax
                0xE8, 0x00, 0x00, 0x00, 0x00,        // call _SUB
                0x68, 0x04, 0x00, 0x00, 0x00,        // push offset _ABC_ + 4
                0xE8, 0x00, 0x00, 0x00, 0x00,        // call _EXIT#
                0xC9, 0xC3, 0x90, 0x90};             // leave; ret
  Object object = compiler_object("MAIN.FOR", code, {41, 0, 0, 0});
  auto routine = begin_routine(object, "_main", MAIN_CODE_SIZE, 4);
  object.add({"I", 0xFFFFFFF0, -1, 4, 1, {}});
  object.add({"A", 0, 2, 3 * 16 + 7, 3, {aux_record({{8, 2}})}});
  object.add({"$$DUMMY", 0, -1, 0, 0, {aux_record({{4, 1}, {8, 10}, {12, 1, 2}, {14, 1, 2}})}});
  object.add({"$$DUMMY", 0, -1, 0, 0, {aux_record({{4, 0}, {8, 5}, {12, 1, 2}, {14, 1, 2}})}});
  std::uint32_t tag = add_common_records(object, "X", 8);
  end_routine(object, routine, 28, 8);
  std::uint32_t common = add_common_external(object, tag, 8);
  std::uint32_t sub = add_undefined(object, "_SUB");
  std::uint32_t exit = add_undefined(object, "_EXIT#");
  object.sections[0].relocations = {{4, 8, DIR32}, {9, common, DIR32}, {14, sub, REL32},
                                    {19, common, DIR32}, {24, exit, REL32}};
  object.sections[0].lines.assign(std::begin(MAIN_LINES), std::end(MAIN_LINES));
  return object;
}

Object subroutine_object() {
  Bytes code = {0x55, 0x89, 0xE5,                          // push ebp; mov ebp, esp
                0xFF, 0x05, 0x04, 0x00, 0x00, 0x00,        // inc dword [_ABC_ + 4]
                0x5D, 0xC3, 0x90};                         // pop ebp; ret
  Object object = compiler_object("SUB.FOR", code, {});
  auto routine = begin_routine(object, "_SUB", 12, 1);
  std::uint32_t tag = add_common_records(object, "Y", 16);
  end_routine(object, routine, 9, 3);
  std::uint32_t common = add_common_external(object, tag, 16);
  object.sections[0].relocations = {{5, common, DIR32}};
  object.sections[0].lines = {{3, 2}};
  return object;
}

}  // namespace klink_test
