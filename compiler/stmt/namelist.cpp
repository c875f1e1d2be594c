// NAMELIST groups and their run-time descriptors.
//
// NAMELIST /group/ item, item ... [/group/ ...] collects the unit's groups
// with their members. When the declaration part closes, each group gets
// its descriptor in the static data, which namelist-directed READ and WRITE
// pass to the run-time library. A descriptor is byte-packed, little-endian:
//
//   member count (32 bits)
//   group name: a byte holding its length + 1, then the characters
//   per member: the entry's length in bytes (1 byte, itself included);
//               the name as the group's; the run-time type code (1 byte);
//               the address (32 bits); the CHARACTER length (32 bits); the
//               number of dimensions (1 byte); per dimension from the first
//               the lower and the upper bound (32 bits each)
//   a zero byte
//
// What is known only at run time (the address of a frame variable or a
// dummy argument, a length (*), an adjustable bound) is stored by a small
// set-up routine that every entry point of the unit calls.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/object_output.h"
#include "compiler/emit/relocations.h"
#include "compiler/stmt/array_descriptors.h"
#include "compiler/stmt/io_statements.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"
#include "compiler/stmt/unit_support.h"

namespace korvo {
namespace {

constexpr std::int32_t SLASH_EXPECTED = 44;
constexpr std::int32_t ALREADY_IN_USE = 60;
constexpr std::int32_t NOT_EXPECTED = 113;
constexpr std::int32_t INCOMPLETE_STATEMENT = 177;
constexpr std::int32_t DATA_BUFFER_OVERFLOW = 397;
constexpr std::int32_t INVALID_GROUP_NAME = 434;
constexpr std::int32_t NOT_SUITABLE = 435;

constexpr std::size_t LONGEST_NAME = 32;

NAMELIST_GROUP* find_group(const SYMBOL_ENTRY& group) {
  for (NAMELIST_GROUP* node = STMT.NAMELIST_LIST; node; node = node->NEXT)
    if (node->GROUP == &group) return node;
  return nullptr;
}

void append_member(NAMELIST_GROUP& group, SYMBOL_ENTRY& entry) {
  auto* member = NEW_RECORD<NAMELIST_MEMBER>(DRIVER.UNIT_POOL);
  member->NEXT = nullptr;
  member->ENTRY = &entry;
  if (group.LAST_MEMBER) group.LAST_MEMBER->NEXT = member;
  else group.FIRST_MEMBER = member;
  group.LAST_MEMBER = member;
}

// The group name of "/name/"; nullptr after a message.
SYMBOL_ENTRY* group_name() {
  if (!ACCEPT_TOKEN(SLASH)) {
    REPORT_ERROR(SLASH_EXPECTED);
    return nullptr;
  }
  if (!IS_LETTER_TOKEN(CURRENT_TOKEN())) {
    REPORT_ERROR(INVALID_GROUP_NAME);
    return nullptr;
  }
  DRIVER.NO_DECLARATION_CHECK = 1;
  LOOKUP_NAME();
  SYMBOL_ENTRY& group = *DRIVER.CURRENT_SYMBOL;
  if (DRIVER.SYMBOL_WAS_NEW) {
    group.H3 &= ~(USAGE_MASK | TYPE_MASK);
    SET_USAGE(group, NAMELIST_USAGE);
  } else if (SYMBOL_USAGE(group) != NAMELIST_USAGE) {
    REPORT_FOR(&group, ALREADY_IN_USE);
    return nullptr;
  }
  if (!ACCEPT_TOKEN(SLASH)) {
    REPORT_ERROR(SLASH_EXPECTED);
    return nullptr;
  }
  return &group;
}

// ---- Descriptors ---------------------------------------------------------------------------

// The name as the object file spells it, at most 32 characters.
std::string descriptor_name(const SYMBOL_ENTRY& entry) {
  std::string name = EXTERNAL_NAME_TEXT(entry);
  if (name.size() > LONGEST_NAME) name.resize(LONGEST_NAME);
  return name;
}

std::int32_t dimensions_of(const SYMBOL_ENTRY& member) {
  return IS_ARRAY(member) && member.H4 != 0 ? DESCRIPTOR_DIMENSIONS(static_cast<std::int32_t>(member.H4)) : 0;
}

std::int32_t member_entry_size(const SYMBOL_ENTRY& member) {
  return 12 + static_cast<std::int32_t>(descriptor_name(member).size()) + 8 * dimensions_of(member);
}

std::int32_t descriptor_size(const NAMELIST_GROUP& group) {
  std::int32_t size = 5 + static_cast<std::int32_t>(descriptor_name(*group.GROUP).size());
  for (const NAMELIST_MEMBER* member = group.FIRST_MEMBER; member; member = member->NEXT)
    size += member_entry_size(*member->ENTRY);
  return size;
}

// The hidden variable that holds an adjustable bound of an array's
// descriptor: the bound word is ASSUMED_BOUND + j, the word at D - j the
// pool position of the statement that assigns the variable, which stands
// right after that statement's first token.
SYMBOL_ENTRY* bound_variable(std::int32_t d, std::int32_t word) {
  const std::int32_t j = word - ASSUMED_BOUND;
  if (word == ASSUMED_BOUND || j <= 0) return nullptr;
  const auto statement = static_cast<std::int32_t>(CONSTANT_POOL[d - j]);
  return POINTER_OF<SYMBOL_ENTRY>(CONSTANT_POOL[statement + 1]);
}

// Whether a member can be described: a local, dummy argument or COMMON
// member whose extent is known (an assumed-size array's is not, and the
// library would read or write past it).
bool suitable(const SYMBOL_ENTRY& member) {
  const std::uint32_t usage = SYMBOL_USAGE(member);
  if (usage != LOCAL_USAGE && usage != DUMMY_ARGUMENT_USAGE && usage != COMMON_USAGE) return false;
  return (member.H3A & H3A_ASSUMED_SIZE) == 0;
}

// Writes into the data image at a cursor.
class ImageWriter {
 public:
  explicit ImageWriter(std::int32_t offset) : offset_(offset) {}
  std::int32_t offset() const { return offset_; }
  std::uint8_t* at() { return IMAGE_POINTER(EMIT.DATA_BUFFER, offset_); }
  void byte(std::int32_t value) {
    *at() = static_cast<std::uint8_t>(value);
    ++offset_;
  }
  void word(std::int32_t value) {
    std::memcpy(at(), &value, sizeof value);
    offset_ += 4;
  }
  void name(const std::string& text) {
    byte(static_cast<std::int32_t>(text.size()) + 1);
    std::memcpy(at(), text.data(), text.size());
    offset_ += static_cast<std::int32_t>(text.size());
  }

 private:
  std::int32_t offset_;
};

// Code of the set-up routine: EAX from the operand, then into the field.
void store_eax_in_field(SYMBOL_ENTRY& descriptor, std::int32_t field) {
  EMIT.OPERANDS.DISPLACEMENT = field - static_cast<std::int32_t>(descriptor.ADDRESS);
  EMIT_OP_MEM_REG(IO_MOV_OP, &descriptor, EAX);
}

void fill_address_at_run_time(SYMBOL_ENTRY& descriptor, std::int32_t field, SYMBOL_ENTRY& member) {
  if (SYMBOL_USAGE(member) == DUMMY_ARGUMENT_USAGE) {
    EMIT.OPERANDS.ARGUMENT_SLOT_FLAG = 1;  // the address that the caller passed
    EMIT_OP_REG_MEM(IO_MOV_OP, &member, EAX);
  } else {
    EMIT_OP_REG_MEM(IO_LEA_OP, &member, EAX);
  }
  store_eax_in_field(descriptor, field);
}

void fill_integer_at_run_time(SYMBOL_ENTRY& descriptor, std::int32_t field, SYMBOL_ENTRY& variable) {
  const std::uint32_t type = SYMBOL_TYPE(variable);
  const std::int32_t op = type == I1TYPE ? IO_MOVSXB_OP : type == I2TYPE ? IO_MOVSX_OP : IO_MOV_OP;
  EMIT_OP_REG_MEM(op, &variable, EAX);
  store_eax_in_field(descriptor, field);
}

// What a pass over the descriptors does besides emitting the set-up code:
// write their static bytes (once per unit), and store the addresses that
// the object relocates (once, in a pass that records relocations).
struct DescriptorPass {
  bool write_data;
  bool relocate;
};

// One member's entry. The code that stores the parts known only at run
// time is emitted on every pass.
void describe_member(SYMBOL_ENTRY& descriptor, ImageWriter& image, SYMBOL_ENTRY& member, DescriptorPass pass) {
  const bool write_data = pass.write_data;
  const std::int32_t start = image.offset();
  const std::int32_t size = member_entry_size(member);
  const std::int32_t n = dimensions_of(member);
  const std::string name = descriptor_name(member);
  const std::int32_t address_field = start + 3 + static_cast<std::int32_t>(name.size());
  const std::int32_t length_field = address_field + 4;
  const std::int32_t bounds_field = length_field + 5;
  if (write_data) {
    image.byte(size);
    image.name(name);
    image.byte(RT_TYPE_CODE(SYMBOL_TYPE(member)));
    image.word(0);
    image.word(SYMBOL_LENGTH_WORD(member) == ASSUMED_LENGTH_CHLEN ? 0 : SYMBOL_LENGTH_WORD(member));
    image.byte(n);
  }
  const bool fits = suitable(member);
  if (write_data && !fits) REPORT_FOR(&member, NOT_SUITABLE);
  if (fits) {
    const std::uint32_t usage = SYMBOL_USAGE(member);
    if (usage == COMMON_USAGE) {
      if (pass.relocate)
        RELOC_COMMON_ADDRESS(IMAGE_POINTER(EMIT.DATA_BUFFER, address_field), static_cast<std::int32_t>(member.ADDRESS),
                             *POINTER_OF<COMMON_BLOCK_RECORD>(member.H5));
    } else if (usage == LOCAL_USAGE && (member.H3 & H3_STATIC)) {
      if (ADDRESS_UNASSIGNED(member.ADDRESS)) ALLOCATE_STORAGE(member);
      if (pass.relocate)
        RELOC_DATA_ADDRESS(IMAGE_POINTER(EMIT.DATA_BUFFER, address_field), static_cast<std::int32_t>(member.ADDRESS));
    } else {
      fill_address_at_run_time(descriptor, address_field, member);
    }
    if (SYMBOL_LENGTH_WORD(member) == ASSUMED_LENGTH_CHLEN)
      fill_integer_at_run_time(descriptor, length_field, LENGTH_ENTRY(member));
  }
  const auto d = static_cast<std::int32_t>(member.H4);
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t field = bounds_field + 8 * (k - 1);
    const std::int32_t words[2] = {LOWER_BOUND_WORD(d, k), UPPER_BOUND_WORD(d, k)};
    for (std::int32_t i = 0; i < 2; ++i) {
      std::int32_t value = 0;
      if (CONSTANT_BOUND_VALUE(words[i], value)) {
        if (write_data) WRITE_IMAGE_WORD(EMIT.DATA_BUFFER, field + 4 * i, static_cast<std::uint32_t>(value));
      } else if (SYMBOL_ENTRY* variable = fits ? bound_variable(d, words[i]) : nullptr) {
        fill_integer_at_run_time(descriptor, field + 4 * i, *variable);
      }
    }
  }
  image = ImageWriter(start + size);
}

// The descriptor entry: a static item of the data image standing for the
// group, whose H4 names the group (and the group's H4 the descriptor).
SYMBOL_ENTRY& new_descriptor_entry(NAMELIST_GROUP& group, std::int32_t size) {
  SYMBOL_ENTRY& descriptor = *NEW_SYMBOL_ENTRY();
  descriptor.KIND = ALIAS_KIND;
  descriptor.H3 = NAMELIST_USAGE | H3_STATIC | H3_COMPILER_STORAGE;
  descriptor.H4 = WORD_OF(group.GROUP);
  descriptor.CHLEN = size;
  ImageBuffer& data = EMIT.DATA_BUFFER;
  descriptor.ADDRESS = static_cast<std::uint32_t>(data.LOCATION);
  data.LOCATION += size + 1;
  CHECK_DATA_ROOM();
  std::memset(IMAGE_POINTER(data, static_cast<std::int32_t>(descriptor.ADDRESS)), 0, static_cast<std::size_t>(size) + 1);
  group.GROUP->H4 = WORD_OF(&descriptor);
  return descriptor;
}

void describe_group(NAMELIST_GROUP& group, DescriptorPass pass) {
  const bool write_data = pass.write_data;
  SYMBOL_ENTRY* descriptor = POINTER_OF<SYMBOL_ENTRY>(group.GROUP->H4);
  if (write_data) descriptor = &new_descriptor_entry(group, descriptor_size(group));
  ImageWriter image(static_cast<std::int32_t>(descriptor->ADDRESS));
  if (write_data) {
    std::int32_t count = 0;
    for (const NAMELIST_MEMBER* member = group.FIRST_MEMBER; member; member = member->NEXT) ++count;
    image.word(count);
    image.name(descriptor_name(*group.GROUP));
  } else {
    image = ImageWriter(image.offset() + 5 + static_cast<std::int32_t>(descriptor_name(*group.GROUP).size()));
  }
  for (NAMELIST_MEMBER* member = group.FIRST_MEMBER; member; member = member->NEXT)
    describe_member(*descriptor, image, *member->ENTRY, pass);
  if (write_data) image.byte(0);
}

}  // namespace

void CHECK_DATA_ROOM() {
  const ImageBuffer& data = EMIT.DATA_BUFFER;
  if (data.LOCATION <= data.LIMIT) return;
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(data.SIZE / 1024);
  REPORT_FATAL(DATA_BUFFER_OVERFLOW);
}

void COMPILE_NAMELIST() {
  for (;;) {
    SYMBOL_ENTRY* group = group_name();
    if (!group) return;
    NAMELIST_GROUP* node = find_group(*group);
    if (!node) {
      node = NEW_RECORD<NAMELIST_GROUP>(DRIVER.UNIT_POOL);
      *node = {STMT.NAMELIST_LIST, group, nullptr, nullptr};
      STMT.NAMELIST_LIST = node;
      if (AT_STATEMENT_END()) {
        REPORT_ERROR(INCOMPLETE_STATEMENT);
        return;
      }
      if (!IS_LETTER_TOKEN(CURRENT_TOKEN())) {
        REPORT_WITH_CHARACTER(NOT_EXPECTED);
        return;
      }
    }
    while (IS_LETTER_TOKEN(CURRENT_TOKEN())) {
      LOOKUP_NAME();
      SYMBOL_ENTRY& member = *DRIVER.CURRENT_SYMBOL;
      member.H3A |= H3A_USED;
      append_member(*node, member);
      ACCEPT_TOKEN(COMMA);
    }
    if (AT_STATEMENT_END()) return;
    if (CURRENT_TOKEN() != SLASH) {
      REPORT_WITH_CHARACTER(NOT_EXPECTED);
      return;
    }
  }
}

// Called again in the code pass of an optimised unit: the descriptors
// stay, the set-up code is emitted anew, and the relocated addresses are
// stored in the first pass that records relocations.
void BUILD_NAMELIST_DESCRS() {
  const DescriptorPass pass{!STMT.NAMELIST_DESCRIPTORS_BUILT,
                            !STMT.NAMELIST_ADDRESSES_RELOCATED && CODEGEN.OPTIMISATION_PASS != 1};
  STMT.NAMELIST_DESCRIPTORS_BUILT = 1;
  if (pass.relocate) STMT.NAMELIST_ADDRESSES_RELOCATED = 1;
  for (NAMELIST_GROUP* group = STMT.NAMELIST_LIST; group; group = group->NEXT) describe_group(*group, pass);
}

void EMIT_NAMELIST_SETUP() {
  if (!STMT.NAMELIST_LIST) return;
  NEW_LABEL_FRESH();
  SYMBOL_ENTRY* setup = DRIVER.CURRENT_SYMBOL;
  STMT.NAMELIST_SETUP_LABEL = setup;
  EMIT_JUMP_TO_LABEL(IO_CALL_OP, setup);
  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* around = DRIVER.CURRENT_SYMBOL;
  EMIT_JUMP_TO_LABEL(IO_JMP_OP, around);
  // Placed as a new label, so that its entry stays for the calls that later
  // entry points make.
  DRIVER.CURRENT_SYMBOL = setup;
  DRIVER.SYMBOL_WAS_NEW = 1;
  PLACE_LABEL();
  BUILD_NAMELIST_DESCRS();
  EMIT_OP(IO_RET_OP);
  DRIVER.CURRENT_SYMBOL = around;
  PLACE_OLD_LABEL();
}

}  // namespace korvo
