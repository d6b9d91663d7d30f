#pragma once
// The debug-output channel of the generator's trace. Off by default;
// QUORVIX_DEBUG=1 in the environment (read once) sends each text as one
// UTF-8 line to stderr. A host or test may install its own sink instead.

#include <functional>
#include <string_view>

namespace quorvix {

// Receives one ANSI text per call.
using XsdDebugSink = std::function<void(std::string_view text)>;

// Replaces the sink for the process (empty: back to the environment's choice).
// Not synchronised with DebugOutput: install before generating.
void SetXsdDebugSink(XsdDebugSink sink);
// Whether DebugOutput goes anywhere.
bool XsdDebugEnabled();
void XsdDebugOutput(std::string_view text);

}  // namespace quorvix
