#pragma once
// Late binding: `v.Name`, `v.Name := x` and `v.Name(args)` on a Variant that
// holds a dispatch object compile to LATE_GET / LATE_PUT / LATE_CALL, and the
// VM hands them to the late binder the embedding installed. The engine knows
// no object model: the binder resolves the name on the object (at every call)
// and converts the arguments and the result.

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvix {
class Variant;
}

namespace quorvix::script {

enum class LateKind : std::uint8_t {
  Get,   // v.Name, v.Name[i]: a property read (or a method called without parentheses)
  Put,   // v.Name := x, v.Name[i] := x: the value is the last argument
  Call,  // v.Name(args): a method call (its result may be dropped)
};

class LateBinder {
public:
  virtual ~LateBinder() = default;
  // Invokes `name` on `dispatch` (the pointer the Variant holds, borrowed
  // for the call). Errors are thrown as exceptions (a quorvix::Exception
  // reaches the script as that class with its message).
  virtual Variant Invoke(void* dispatch, std::string_view name, LateKind kind, std::span<const Variant> args) = 0;
};

// The process's binder (nullptr: none). The embedder keeps it alive while
// scripts run; installing returns the one before.
LateBinder* SetLateBinder(LateBinder* binder) noexcept;
LateBinder* CurrentLateBinder() noexcept;

}  // namespace quorvix::script
