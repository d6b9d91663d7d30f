/*
 * Sends trace text to the installed sink or, when there is none and the environment asks for it,
 * to stderr.
 */
#include "xsd/zelXsdDiagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/rtl/sysutils/codepage.h"

namespace quorvix {

namespace {

bool environmentWantsTrace() {
  static const bool enabled = [] {
    const char* value = std::getenv("QUORVIX_DEBUG");
    return value && std::strcmp(value, "1") == 0;
  }();
  return enabled;
}

XsdDebugSink& installedSink() {
  static XsdDebugSink sink;
  return sink;
}

}  // namespace

void SetXsdDebugSink(XsdDebugSink sink) { installedSink() = std::move(sink); }

bool XsdDebugEnabled() { return installedSink() || environmentWantsTrace(); }

void XsdDebugOutput(std::string_view text) {
  if (const XsdDebugSink& sink = installedSink()) {
    sink(text);
    return;
  }
  if (!environmentWantsTrace()) return;
  static std::mutex lock;
  const std::string line = AnsiToUtf8(text) + "\n";
  // Keeps lines written by several threads whole. An installed sink is called without this lock
  // and gets the text unconverted, so it must do its own locking.
  std::lock_guard<std::mutex> guard(lock);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace quorvix
