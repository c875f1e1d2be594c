/*
 * Stores macros as unexpanded text and expands them at the point of use, so a value may refer to
 * macros defined later. Definitions pass through define_macro to set_macro, while expansion looks
 * names up through find_macro, which also adds names it has not met. Both work on the deque in
 * MakeState, where a search from the back lets the newest shadow hide older nodes of the same
 * name.
 */
#include "macros.h"

#include <algorithm>

#include "platform/command_line.h"
#include "words.h"

namespace brmake {
namespace {

MacroNode* lookup(MakeState& state, std::string_view name) {
  for (auto node = state.macros.rbegin(); node != state.macros.rend(); ++node)
    if (node->name == name) return &*node;
  return nullptr;
}

// The node that a definition at the current level may change: a macro of
// an outer run is shadowed, with or without its value.
MacroNode& own_level(MakeState& state, MacroNode& node, bool keep_value) {
  if (node.level >= state.nesting_level) return node;
  MacroNode shadow{node.name, keep_value ? node.value : std::nullopt, node.locked, state.nesting_level};
  // Adding at the back of a deque leaves references to its elements valid, so callers may still
  // hold the outer node.
  return state.macros.emplace_back(std::move(shadow));
}

std::string expand(MakeState& state, std::string_view text, std::vector<std::string>& active) {
  std::string output;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t dollar = text.find('$', at);
    if (dollar == std::string_view::npos) {
      output.append(text.substr(at));
      break;
    }
    output.append(text.substr(at, dollar - at));
    // A lone dollar sign at the end of the text is dropped.
    if (dollar + 1 == text.size()) break;
    std::string name;
    char open = text[dollar + 1];
    if (open == '(' || open == '{') {
      std::size_t close = text.find(open == '(' ? ')' : '}', dollar + 2);
      if (close == std::string_view::npos) fatal("Improper macro.\n" + output);
      name = text.substr(dollar + 2, close - dollar - 2);
      at = close + 1;
    } else {
      name = std::string(1, open);
      at = dollar + 2;
    }
    // The value is copied because the recursive call below may add nodes or reach the same macro.
    // A name without a value expands to nothing.
    std::optional<std::string> value = find_macro(state, name, false).value;
    if (!value) continue;
    if (value->find('$') == std::string::npos) {
      output += *value;
      continue;
    }
    // The list holds the names now being expanded, not those already finished. With A = "$(B)" and
    // B = "$(A)" the second visit to A is fatal, while "$(A) $(A)" is fine for an ordinary A.
    if (std::find(active.begin(), active.end(), name) != active.end())
      fatal("Macro " + name + " refers to itself");
    active.push_back(name);
    output += expand(state, *value, active);
    active.pop_back();
  }
  return output;
}

}  // namespace

MacroNode& find_macro(MakeState& state, std::string_view name, bool locked) {
  if (MacroNode* node = lookup(state, name)) return *node;
  std::optional<std::string> value = platform::GETENV(name);
  bool lock = locked || (value && state.options.environment_wins);
  // A name without an environment variable is stored with no value, so later lookups find the node
  // and do not ask the environment again.
  return state.macros.emplace_back(MacroNode{std::string(name), value, lock, state.nesting_level});
}

void set_macro(MakeState& state, std::string_view name, std::string_view value, bool locked) {
  MacroNode& found = find_macro(state, name, locked);
  // An unlocked definition of a locked macro is passed over silently.
  if (found.locked && !locked) return;
  MacroNode& node = own_level(state, found, false);
  node.value = std::string(value);
  node.locked = locked;
}

bool define_macro(MakeState& state, std::string_view text, bool locked) {
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  std::size_t name_end = std::min(equals, text.find_first_of(" \t\n\v\f\r"));
  std::string_view name = text.substr(0, name_end);
  bool append = equals > 0 && text[equals - 1] == '+';
  // "X += a" ends the name at the blank, but in "X+=a" the plus sign is still attached and has to
  // be cut off.
  if (append && name_end == equals) name.remove_suffix(1);
  if (name.empty()) fatal("Badly formed macro");

  std::string_view value = text.substr(equals + 1);
  while (!value.empty() && is_white(value.front())) value.remove_prefix(1);

  if (append) {
    MacroNode& found = find_macro(state, name, locked);
    if (found.locked && !locked) return true;
    // The outer value is copied into the shadow so that the append extends it without changing the
    // outer run's macro. With no value yet, the append falls through to a plain definition.
    MacroNode& node = own_level(state, found, true);
    if (node.value) {
      *node.value += ' ';
      *node.value += value;
      return true;
    }
  }
  set_macro(state, name, value, locked);
  return true;
}

std::string expand_macros(MakeState& state, std::string_view text) {
  std::vector<std::string> active;
  return expand(state, text, active);
}

}  // namespace brmake
