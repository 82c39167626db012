// For the tests of the shell's input: a Director rig that hands it inputs
// and checks that they succeed, and pointer inputs made in one line.
#pragma once

#include <gtest/gtest.h>

#include "qarto/shell/input.hpp"
#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {

inline AttributeId attr(const char* id) { return AttributeId(id); }

struct InputRig : Rig {
  // One input through `handle_input`; its quit flag, false on an error.
  bool input(const ShellInput& value) {
    auto context = lent.context();
    auto result = d().handle_input(context, value);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
    return result.value_or(false);
  }
  // Opens the page on top without a transition.
  void push(std::string_view page) { d().navigate(page_change::Push{id(page)}, spec::none(), 0.0f); }
};

inline shell_input::Pointer pointer_at(std::int32_t x, std::int32_t y,
                                       qartore::input::PointerKind phase = qartore::input::PointerKind::Down,
                                       qartore::input::PointerButton button = qartore::input::PointerButton::Left) {
  shell_input::Pointer p;
  p.column = x;
  p.row = y;
  p.phase = phase;
  p.button = button;
  return p;
}

}  // namespace qarto::shell::testing
