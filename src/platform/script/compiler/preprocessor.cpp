/*
 * Keeps the state behind conditional compilation and file inclusion: a stack of regions, a set of
 * upper-cased defines and a stack of open file names. directive() splits a directive into name and
 * parameter and changes that state, passing includes on to include(), which loads the text and
 * returns a view of it. An include pushes its name on openFiles_, and leaveInclude() must pop it
 * when that text ends, or the cycle and depth checks go wrong. Failures leave through error(),
 * which throws.
 */
#include "platform/script/compiler/preprocessor.h"

#include "platform/script/compiler/types.h"

namespace quorvix::script {

namespace {

inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string quoteName(const std::string& s) { return "'" + s + "'"; }

}  // namespace

Preprocessor::Preprocessor(std::string mainModule, const CompilerSettings* settings,
                           std::vector<std::string>* modules)
    : settings_(settings), modules_(modules) {
  // The main name must sit at index 0, since include() searches from 1. It also opens the file
  // stack, so a script that includes itself is caught as a cycle.
  modules_->clear();
  modules_->push_back(std::move(mainModule));
  openFiles_.push_back(upperName((*modules_)[0]));
  if (settings_) {
    for (const auto& d : settings_->defines) defines_.insert(upperName(d));
  }
}

// p.module must be a valid index into modules_. Row 3, column 7 of module Main gives "Main(3:7): "
// before the text.
void Preprocessor::error(SourcePos p, const std::string& text) const {
  throw PreprocessorError{(*modules_)[p.module] + "(" + std::to_string(p.row) + ":" +
                          std::to_string(p.col) + "): " + text};
}

void Preprocessor::finish(SourcePos at) const {
  // Regions are not tied to a file: one opened inside an include may be closed by the text that
  // included it, so only the end of the main text can tell.
  if (!regions_.empty()) error(at, "Define not closed (missing ENDIF)");
}

bool Preprocessor::directive(std::string_view body, SourcePos at, std::uint32_t module, Include& include) {
  std::size_t k = 0;
  while (k < body.size() && !isBlank(static_cast<unsigned char>(body[k]))) ++k;
  const std::string name = upperName(body.substr(0, k));
  std::string_view param = body.substr(k);
  while (!param.empty() && isBlank(static_cast<unsigned char>(param.front()))) param.remove_prefix(1);
  while (!param.empty() && isBlank(static_cast<unsigned char>(param.back()))) param.remove_suffix(1);
  // The parameter is already trimmed, so a blank found here separates two words: "A" passes, "A B"
  // fails.
  auto oneWord = [&](const char* dir) -> std::string {
    if (param.empty()) error(at, std::string("Missing parameter in directive ") + dir);
    for (char ch : param) {
      if (isBlank(static_cast<unsigned char>(ch)))
        error(at, std::string("Too many parameters in directive ") + dir);
    }
    return upperName(param);
  };

  if (name == "IFDEF" || name == "IFNDEF") {
    std::string sym = oneWord(name.c_str());
    // Must be read before the push, while the top of the stack is still the enclosing region.
    // Inactive text pushes regions too, so that each ENDIF pops its own.
    bool parentActive = active();
    bool defined = defines_.count(sym) != 0;
    bool cond = name == "IFDEF" ? defined : !defined;
    regions_.push_back(Region{parentActive && cond, parentActive, false});
    return false;
  }
  if (name == "ELSE") {
    if (regions_.empty()) error(at, "ELSE without IFDEF");
    if (!param.empty()) error(at, "Too many parameters in directive ELSE");
    Region& r = regions_.back();
    if (r.seenElse) error(at, "Duplicate ELSE");
    r.seenElse = true;
    // Inside an inactive parent both branches stay off. With an active parent, IFDEF of an unknown
    // symbol starts false and turns true here.
    r.active = r.parentActive && !r.active;
    return false;
  }
  if (name == "ENDIF") {
    if (regions_.empty()) error(at, "ENDIF without IFDEF");
    regions_.pop_back();
    return false;
  }
  if (name == "DEFINE" || name == "UNDEF") {
    std::string sym = oneWord(name.c_str());
    // The parameter is checked even in inactive text, but the set of defines stays as it was.
    if (!active()) return false;
    if (name == "DEFINE") defines_.insert(sym); else defines_.erase(sym);
    return false;
  }
  if (name == "I" || name == "INCLUDE") return this->include(param, at, module, include);
  error(at, "Unknown directive '{$" + std::string(body) + "}'");
}

bool Preprocessor::include(std::string_view param, SourcePos at, std::uint32_t module, Include& include) {
  if (param.empty()) error(at, "Missing file name in include directive");
  if (!active()) return false;
  const std::uint32_t maxDepth = settings_ ? settings_->maxIncludeDepth : 20;
  // The main text counts in openFiles_, so with a limit of 20 the size is 21 once 20 includes are
  // open, and the next one fails.
  if (openFiles_.size() > maxDepth) {
    error(at, "Too many nested include files (more than " + std::to_string(maxDepth) +
                  " levels) at " + quoteName(std::string(param)));
  }
  std::string fileName(param);
  std::string text;
  {
    // Checking before the handler runs refuses a plain cycle without loading the file again.
    const std::string requested = upperName(fileName);
    for (const std::string& open : openFiles_) {
      if (open == requested) error(at, "Include file " + quoteName(fileName) + " includes itself (include cycle)");
    }
  }
  // This reference is used only before the push_back on modules_ below, which may reallocate the
  // vector.
  const std::string& including = (*modules_)[module];
  bool found = settings_ && settings_->includeHandler && settings_->includeHandler(including, fileName, text);
  if (!found) {
    error(at, "Include file " + quoteName(std::string(param)) + " not found" +
                  (including.empty() ? std::string(" (included from the main script)")
                                     : " (included from " + quoteName(including) + ")"));
  }
  const std::uint32_t maxCount = settings_ ? settings_->maxIncludeCount : 4096;
  const std::uint64_t maxBytes = settings_ ? settings_->maxIncludedBytes : std::uint64_t{32} << 20;
  // texts_ gains an entry per inclusion, so a file included twice counts twice.
  if (texts_.size() >= maxCount)
    error(at, "Too many include files (more than " + std::to_string(maxCount) + " in one compilation) at " +
                  quoteName(fileName));
  includedBytes_ += text.size();
  if (includedBytes_ > maxBytes)
    error(at, "Included text too long (more than " + std::to_string(maxBytes) + " bytes in one compilation) at " +
                  quoteName(fileName));
  // The handler may have renamed the file: check the name it gave too.
  std::string upper = upperName(fileName);
  for (const std::string& open : openFiles_) {
    if (open == upper) error(at, "Include file " + quoteName(fileName) + " includes itself (include cycle)");
  }
  std::uint32_t included = 0;
  bool known = false;
  // A file included again keeps its module index. Names are compared exactly here, unlike the
  // case-folded cycle checks.
  for (std::uint32_t m = 1; m < modules_->size(); ++m) {
    if ((*modules_)[m] == fileName) {
      included = m;
      known = true;
      break;
    }
  }
  if (!known) {
    included = static_cast<std::uint32_t>(modules_->size());
    modules_->push_back(fileName);
  }
  // A deque keeps existing elements in place when it grows at the end, so views handed out earlier
  // stay valid.
  texts_.push_back(std::move(text));
  openFiles_.push_back(std::move(upper));
  include.text = texts_.back();
  include.module = included;
  return true;
}

}  // namespace quorvix::script
