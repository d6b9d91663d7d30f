/*
 * Shows one stored load error as read-only properties, each table row reading a field of the
 * TLoadError that Create moved into the object. The parser's texts are ANSI and are converted to
 * UTF-16 on each read, while the url is UTF-16 already.
 */
#include "xml/automation/dom_parse_error.h"

#include "platform/rtl/sysutils/codepage.h"

namespace quorvix::xml::automation {

namespace {

// DISPID_VALUE makes errorCode the default property, the one meant when a caller names no member.
// It is 0, so the others are numbered from 1 (reason) to 6 (filepos).
enum : DISPID { kErrorCode = DISPID_VALUE, kReason = 1, kLine, kLinePos, kSrcText, kUrl, kFilePos };

const TDomParseError::Member kErrorMembers[] = {
    {u"errorCode", kErrorCode, TAccess::ReadOnly,
     [](TDomParseError& s, TCall& c) { c.ReturnInt32(s.Error().error.errorCode); }},
    {u"reason", kReason, TAccess::ReadOnly,
     [](TDomParseError& s, TCall& c) { c.ReturnString(AnsiToUtf16(s.Error().error.reason)); }},
    {u"line", kLine, TAccess::ReadOnly, [](TDomParseError& s, TCall& c) { c.ReturnInt32(s.Error().error.line); }},
    {u"linepos", kLinePos, TAccess::ReadOnly,
     [](TDomParseError& s, TCall& c) { c.ReturnInt32(s.Error().error.linePos); }},
    {u"srcText", kSrcText, TAccess::ReadOnly,
     [](TDomParseError& s, TCall& c) { c.ReturnString(AnsiToUtf16(s.Error().error.srcText)); }},
    {u"url", kUrl, TAccess::ReadOnly, [](TDomParseError& s, TCall& c) { c.ReturnString(s.Error().url); }},
    // Offsets in the text are not tracked.
    {u"filepos", kFilePos, TAccess::ReadOnly, [](TDomParseError&, TCall& c) { c.ReturnInt32(0); }},
};

}  // namespace

// The caller gets the only pointer to the new object and has to release it.
IDispatch* TDomParseError::Create(TLoadError error) { return new TDomParseError(std::move(error)); }

std::span<const TDomParseError::Member> TDomParseError::Members() const noexcept { return kErrorMembers; }

}  // namespace quorvix::xml::automation
