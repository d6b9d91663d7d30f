/*
 * Looks names up in the fixed schema tables and splits qualified names at the colon; the views
 * that LocalPart and PrefixPart return point into the caller's text and live no longer than it.
 */
#include "xsd/zelXsdConstants.h"

#include <algorithm>

namespace quorvix::xsdnames {

int StructuralIndexOf(std::string_view localName) noexcept {
  // The position doubles as a StructuralIndex value, so table and enum must keep one order.
  for (std::size_t i = 0; i < kStructuralNames.size(); ++i)
    if (kStructuralNames[i] == localName) return static_cast<int>(i);
  return -1;
}

bool IsBuiltInTypeName(std::string_view localName) noexcept {
  return std::find(kBuiltInTypeNames.begin(), kBuiltInTypeNames.end(), localName) !=
         kBuiltInTypeNames.end();
}

std::string_view LocalPart(std::string_view name) noexcept {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view PrefixPart(std::string_view name) noexcept {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

}  // namespace quorvix::xsdnames
