// A visitor made of lambdas, one per alternative of a std::variant:
//   std::visit(core::Overloaded{[](const A&) {...}, [](const B&) {...}}, v);
#pragma once

namespace qartore::core {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace qartore::core
