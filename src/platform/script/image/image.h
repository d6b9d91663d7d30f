#pragma once
// Compiled images: a module as bytes and back.
//
// Layout (little endian): magic "QVXS", u16 format version, u16 flags, u32
// total length (header included), u32 checksum (FNV-1a of every byte after
// the header up to the total length), then sections, each a u8 tag, a u32
// length and its body. Bytes after the total length are ignored.

#include <memory>
#include <string>
#include <string_view>

#include "platform/script/vm/bytecode.h"

namespace quorvix::script {

inline constexpr std::uint16_t kImageVersion = 1;
inline constexpr std::size_t kImageHeaderSize = 16;

std::string writeImage(const Module& module);
// Parses and verifies; the module is linked but its imports are not bound.
// Null with *error set (the engine's error text) when the bytes are not a
// valid image.
std::shared_ptr<Module> readImage(std::string_view bytes, std::string* error);
// Checks every index, register, jump target and operand class of a module.
bool verifyModule(const Module& module, std::string* error);
// The checksum the header carries (exposed for the fuzz target).
std::uint32_t imageChecksum(std::string_view body);

}  // namespace quorvix::script
