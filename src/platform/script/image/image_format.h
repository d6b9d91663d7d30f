#pragma once
// Pieces of the image format shared by its reader and its verifier (not part
// of the engine's interface).

#include <cstdint>
#include <string>

#include "platform/script/vm/bytecode.h"
#include "platform/script/vm/errors.h"

namespace quorvix::script::image_detail {

constexpr char kMagic[4] = {'Q', 'V', 'X', 'S'};
enum Section : std::uint8_t { kTypes = 1, kConsts = 2, kGlobals = 3, kRoutines = 4, kImports = 5, kDebug = 6 };

// Why bytes are not a valid image: the engine's error kind and a detail.
struct ParseError {
  ErrorKind kind;
  std::string detail;
};

// The verifier's checks; throws ParseError.
void verifyOrThrow(const Module& module);

}  // namespace quorvix::script::image_detail
