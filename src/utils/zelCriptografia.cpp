// The text scrambler. Its built-in alphabets are fixed for good: texts
// scrambled by one installation must read back on every other.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/inifile.h"
#include "utils/zelCriptografia.h"

namespace quorvix {

namespace {

// Every character occurs in one alphabet only: lower-case letters, digits,
// '.' and '@' pair with upper-case letters and signs; the remaining ASCII
// signs (blank included) and accented letters pair with other accented letters.
// The last character of the second alphabet has no partner and is dropped.
const TzelCriptografia::Alphabets kDefaults{
    "7wo5c3jtr4dbsnpvhx6q2uiekz08g@9l.1amfy",
    "AJRVYT+MQL=%FD/HOG&SXBN-K*\x3F" "CZI_WP!U$#E\xA4",
    "|\xC9`\xE4\xF1\xC5^\xED\xD4;\xFA>\xD1}<'~\x20:{\x5C\xFF(\x22\xFC\xEB\xCA\xDB\xD3\xF4\xC1)[\xDA],",
    "\xE0\xE1\xC2\xF3\xE8\xEF\xF0\xE7\xD2\xFD\xF2\xFE\xC7\xF5\xFB\xE2\xD6\xC8\xC4\xDD\xE5\xC3\xEC\xD5"
    "\xC6\xE9\xEE\xD0\xCD\xF6\xDC\xC0\xEA\xE3\xCE\xCF",
    "\xEB\xD3\xFF\xFA`\xDB}\xF4'\xFC\xC1\xD4\xD1];~\x5C\xCA\xED",
};

// Guards the pointer only. The alphabets behind it are const once published, so they are read
// without the lock.
std::mutex settingsLock;
// Null until first use. Callers take their own shared_ptr, so a reload does not pull the alphabets
// away from a call in progress.
std::shared_ptr<const TzelCriptografia::Alphabets> current;

// An empty problem text means success. Keys absent from the ini file read as empty, which
// CheckAlphabets reports, so a partly filled file is rejected as a whole and not mixed with the
// built-in values.
std::shared_ptr<const TzelCriptografia::Alphabets> readSetting() {
  const char* file = std::getenv("QUORVIX_SCRAMBLER_FILE");
  if (!file || !*file) return std::make_shared<TzelCriptografia::Alphabets>(kDefaults);
  std::string problem;
  TzelCriptografia::Alphabets a;
  if (!FileExists(file)) {
    problem = "file not found";
  } else {
    try {
      TIniFile ini(file);
      a.first = ini.ReadString("Scrambler", "Alphabet1", "");
      a.second = ini.ReadString("Scrambler", "Alphabet2", "");
      a.third = ini.ReadString("Scrambler", "Alphabet3", "");
      a.fourth = ini.ReadString("Scrambler", "Alphabet4", "");
      a.marker = ini.ReadString("Scrambler", "Marker", "");
      problem = TzelCriptografia::CheckAlphabets(a);
    } catch (const Exception& e) {
      problem = e.Message();
    }
  }
  if (problem.empty()) return std::make_shared<TzelCriptografia::Alphabets>(std::move(a));
  // Scrambling never fails; an unusable setting is reported and the built-in
  // values serve instead.
  std::fprintf(stderr, "quorvix: QUORVIX_SCRAMBLER_FILE %s ignored: %s\n", file, problem.c_str());
  return std::make_shared<TzelCriptografia::Alphabets>(kDefaults);
}

std::shared_ptr<const TzelCriptografia::Alphabets> alphabets() {
  std::lock_guard<std::mutex> guard(settingsLock);
  // Read while the lock is held, so threads arriving together on first use load the setting once.
  if (!current) current = readSetting();
  return current;
}

bool hasRepeats(std::string_view s) {
  bool seen[256] = {};
  // The unsigned type matters: accented characters would be negative as plain char and index
  // outside the array.
  for (unsigned char c : s) {
    if (seen[c]) return true;
    seen[c] = true;
  }
  return false;
}

// Each pair is listed in both directions, so the same pass scrambles and restores. With the
// built-in values '7' and 'A' stand first in their alphabets, so "7A" becomes "A7" and a second
// pass gives "7A" again.
std::string substitute(const TzelCriptografia::Alphabets& a, std::string_view text) {
  const std::string_view pairs[4][2] = {
      {a.first, a.second}, {a.second, a.first}, {a.third, a.fourth}, {a.fourth, a.third}};
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    for (const auto& [from, to] : pairs) {
      const std::size_t at = from.find(c);
      if (at == std::string_view::npos) continue;
      // A character beyond the end of the shorter alphabet has no partner and is dropped.
      if (at < to.size()) out.push_back(to[at]);
      break;
    }
  }
  return out;
}

std::string insertMarker(const TzelCriptografia::Alphabets& a, std::string_view text) {
  // n / 2 rounded half to even: 5 -> 2, 7 -> 4, 1 -> 0.
  const std::size_t n = text.size();
  std::size_t k = n / 2;
  if (n % 2 == 1 && k % 2 == 1) ++k;
  std::string out(text.substr(0, k));
  out += a.marker;
  out += text.substr(k);
  return out;
}

// Encrypt inserts the marker before substituting, so the marker is readable only after the text is
// substituted back.
bool isEncrypted(const TzelCriptografia::Alphabets& a, std::string_view text) {
  return substitute(a, text).find(a.marker) != std::string::npos;
}

// Takes out the first marker only. Text without one still comes back substituted, which is why
// Decrypt tests before calling this.
std::string removeMarker(const TzelCriptografia::Alphabets& a, std::string_view text) {
  std::string out = substitute(a, text);
  const std::size_t at = out.find(a.marker);
  if (at != std::string::npos) out.erase(at, a.marker.size());
  return out;
}

}  // namespace

const TzelCriptografia::Alphabets& TzelCriptografia::DefaultAlphabets() { return kDefaults; }

// Hands out a copy, which a later reload leaves unchanged.
TzelCriptografia::Alphabets TzelCriptografia::CurrentAlphabets() { return *alphabets(); }

void TzelCriptografia::ReloadAlphabets() {
  // Read before taking the lock, so other threads keep working with the old alphabets while the
  // file is loaded.
  std::shared_ptr<const Alphabets> fresh = readSetting();
  std::lock_guard<std::mutex> guard(settingsLock);
  current = std::move(fresh);
}

// Reports the first problem found, in the order listed. The marker may repeat characters; an
// alphabet may not, because a second occurrence could never be found when mapping back.
std::string TzelCriptografia::CheckAlphabets(const Alphabets& a) {
  const std::pair<const char*, const std::string*> named[] = {
      {"Alphabet1", &a.first}, {"Alphabet2", &a.second}, {"Alphabet3", &a.third},
      {"Alphabet4", &a.fourth}, {"Marker", &a.marker}};
  for (const auto& [name, value] : named) {
    if (value->empty()) return std::string(name) + " is empty";
    if (value != &a.marker && hasRepeats(*value))
      return std::string(name) + " repeats a character";
  }
  for (char c : a.marker)
    if (a.third.find(c) == std::string::npos)
      return "Marker holds a character that is not in Alphabet3";
  return {};
}

std::string TzelCriptografia::SubstituteChars(std::string_view text) {
  return substitute(*alphabets(), text);
}

std::string TzelCriptografia::InsertMarker(std::string_view text) {
  return insertMarker(*alphabets(), text);
}

bool TzelCriptografia::IsEncrypted(std::string_view text) { return isEncrypted(*alphabets(), text); }

std::string TzelCriptografia::RemoveMarker(std::string_view text) {
  return removeMarker(*alphabets(), text);
}

// Text already scrambled comes back as it is, so calling this twice does not scramble twice. For
// "abc" the marker goes in after "ab", and then the whole is substituted.
std::string TzelCriptografia::Encrypt(std::string_view aValue) {
  if (aValue.empty()) return {};
  // One snapshot serves both the test and the work, so a reload in between cannot mix two sets of
  // alphabets.
  const auto a = alphabets();
  if (isEncrypted(*a, aValue)) return std::string(aValue);
  return substitute(*a, insertMarker(*a, aValue));
}

// Plain text is returned unchanged, so callers may pass values without knowing whether they were
// scrambled.
std::string TzelCriptografia::Decrypt(std::string_view aValue) {
  const auto a = alphabets();
  if (!aValue.empty() && isEncrypted(*a, aValue)) return removeMarker(*a, aValue);
  return std::string(aValue);
}

}  // namespace quorvix
