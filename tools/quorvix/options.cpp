// The command line of one command: options with values, flags, positionals.
#include "cli.h"

namespace quorvix::cli {

// Sorts one command's arguments into options, flags and positionals, and answers lookups on the
// result. parse checks each option name against the lists the command supplies and throws
// UsageError for an unknown one; the lookups then read the filled Options. A flag is stored with
// the value "1", so one() tests for it just as for an option. Pointers and references from the
// lookups can point into the Options object, which has to outlive them.
const std::string* Options::one(std::string_view name) const {
  auto it = values.find(name);
  return it == values.end() || it->second.empty() ? nullptr : &it->second.back();
}

std::string Options::required(std::string_view name) const {
  if (const std::string* v = one(name)) return *v;
  throw UsageError{"missing " + std::string(name)};
}

const std::vector<std::string>& Options::all(std::string_view name) const {
  // Static, so the returned reference stays valid when the option is absent.
  static const std::vector<std::string> none;
  auto it = values.find(name);
  return it == values.end() ? none : it->second;
}

Options parse(const std::vector<std::string>& args, const std::vector<std::string_view>& valued,
              const std::vector<std::string_view>& repeatable, const std::vector<std::string_view>& flags) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (a == "--quiet" || a == "-q") {
      o.quiet = true;
      continue;
    }
    if (a == "--verbose") {
      o.verbose = true;
      continue;
    }
    bool isFlag = false;
    for (std::string_view f : flags) isFlag = isFlag || f == a;
    if (isFlag) {
      o.values[a].push_back("1");
      continue;
    }
    if (a == "--") {
      for (++i; i < args.size(); ++i) o.positional.push_back(args[i]);
      break;
    }
    if (a.size() > 1 && a[0] == '-' && a != "-") {
      std::string name = a, value;
      bool inlineValue = false;
      // Only names starting with "--" are split, at the first '=': --param=A=B gives --param and
      // A=B.
      if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        inlineValue = true;
      }
      bool known = false, isRepeatable = false;
      for (std::string_view v : valued) known = known || v == name;
      for (std::string_view v : repeatable) isRepeatable = isRepeatable || v == name;
      // A repeatable option has to be listed in valued too, or it is rejected here.
      if (!known) throw UsageError{"unknown option " + name};
      if (!inlineValue) {
        if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
        // The next argument is taken even if it starts with a dash, so in "-o --quiet" the value
        // is --quiet.
        value = args[++i];
      }
      auto& slot = o.values[name];
      if (!slot.empty() && !isRepeatable) throw UsageError{name + " given twice"};
      slot.push_back(value);
      continue;
    }
    o.positional.push_back(a);
  }
  // "-" is standard input wherever a file is read; it has one content.
  int stdinUses = 0;
  for (const std::string& p : o.positional) stdinUses += p == "-";
  // -o is left out because "-" there means standard output.
  for (const auto& [name, list] : o.values)
    for (const std::string& v : list) stdinUses += name != "-o" && v == "-";
  if (stdinUses > 1) throw UsageError{"- (standard input) given more than once"};
  return o;
}

void noPositionals(const Options& o) {
  if (!o.positional.empty()) throw UsageError{"unexpected argument " + o.positional.front()};
}

std::string onePositional(const Options& o, const char* what) {
  if (o.positional.empty()) throw UsageError{std::string("missing ") + what};
  if (o.positional.size() > 1) throw UsageError{"unexpected argument " + o.positional[1]};
  return o.positional.front();
}

}  // namespace quorvix::cli
