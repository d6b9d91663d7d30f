#pragma once
// The preprocessor: directives, conditional regions and include files. The
// lexer hands it the body of each `{$...}` and asks whether text is active; an
// include comes back as a text for the lexer to read in place, and the lexer
// reports when it has finished one.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/script/compiler/ast.h"
#include "platform/script/compiler/compiler_frontend.h"

namespace quorvix::script {

// Thrown when the preprocessor aborts; the text is final.
struct PreprocessorError {
  std::string text;
};

class Preprocessor {
public:
  // `modules` receives module names (index 0 = main). With `settings == nullptr`
  // the preprocessor is off and no includes exist (declaration texts).
  Preprocessor(std::string mainModule, const CompilerSettings* settings, std::vector<std::string>* modules);

  // Whether `{$` opens a directive rather than a comment.
  bool enabled() const { return settings_ && settings_->usePreProcessor; }
  // Whether the text at hand is compiled (outside inactive regions).
  bool active() const { return !draining_ && (regions_.empty() || regions_.back().active); }

  // An include file to read before the rest of the current text.
  struct Include {
    std::string_view text;  // alive for the whole compilation
    std::uint32_t module = 0;
  };
  // Runs the directive `{$body}` found at `at` in module `module`; true when it
  // includes a file, given in `include`.
  bool directive(std::string_view body, SourcePos at, std::uint32_t module, Include& include);
  // The lexer finished the innermost include file.
  void leaveInclude() { openFiles_.pop_back(); }
  // From here on nothing is compiled, but directives still count.
  void drain() { draining_ = true; }
  // The end of the main text: every region must be closed.
  void finish(SourcePos at) const;

  [[noreturn]] void error(SourcePos at, const std::string& text) const;

private:
  struct Region {
    bool active;        // this region's text is compiled
    bool parentActive;  // the enclosing region was active
    bool seenElse;
  };

  bool include(std::string_view param, SourcePos at, std::uint32_t module, Include& include);

  const CompilerSettings* settings_;
  std::vector<std::string>* modules_;
  std::vector<std::string> openFiles_;  // upper-cased names of the texts being read, main first
  std::vector<Region> regions_;
  bool draining_ = false;
  std::unordered_set<std::string> defines_;
  std::deque<std::string> texts_;  // included texts, alive for the whole compilation
  std::uint64_t includedBytes_ = 0;  // their total, bounded like their count
};

}  // namespace quorvix::script
