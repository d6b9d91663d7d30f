#pragma once
// The built-in XML DOM document automation object, over the XML layer.
//
// RegisterDomDocumentClasses makes QvxCreateInstance answer the ProgIDs
// Msxml2.DOMDocument, Msxml2.DOMDocument.3.0, .4.0, .5.0 and .6.0 (letter
// case ignored) with a new document; it may be called any number of times
// from any thread.

#include <array>
#include <string_view>

#include "platform/com/com.h"

namespace quorvix::xml {

void RegisterDomDocumentClasses();

// The ProgIDs registered, the unversioned one first.
inline constexpr std::array<std::u16string_view, 5> kDomDocumentProgIds = {
    u"Msxml2.DOMDocument", u"Msxml2.DOMDocument.3.0", u"Msxml2.DOMDocument.4.0", u"Msxml2.DOMDocument.5.0",
    u"Msxml2.DOMDocument.6.0"};

// The class of each ProgID, in the same order.
inline constexpr std::array<GUID, 5> kDomDocumentClassIds = {{
    {0x0e555430, 0x0a5a, 0x4f7f, {0xa3, 0x16, 0xe1, 0x3e, 0xad, 0xb5, 0x94, 0x56}},
    {0x44265d4a, 0x7861, 0x4396, {0x81, 0x59, 0xbb, 0x99, 0xab, 0x2f, 0x46, 0x31}},
    {0x7b8d5981, 0xee34, 0x4edf, {0x94, 0x93, 0x74, 0xfd, 0xec, 0xee, 0xa2, 0x65}},
    {0x47cd9558, 0x4834, 0x40a4, {0x96, 0xc2, 0x4a, 0x6d, 0x56, 0x7d, 0xc9, 0x5f}},
    {0xc9aeb943, 0x8a32, 0x4713, {0x85, 0x3e, 0x08, 0x6c, 0xaa, 0xf0, 0xa2, 0xca}},
}};

// A new, empty document object (one reference for the caller).
IDispatch* NewDomDocument();

}  // namespace quorvix::xml
