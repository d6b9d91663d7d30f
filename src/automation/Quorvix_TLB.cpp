/*
 * Carries automation calls from the host to the object's converter and back. A member opens a
 * CallScope, then does its work inside guarded: BSTR arguments become ANSI strings, the converter
 * runs and its result becomes a BSTR. Compiled images go through the pack and unpack pair instead
 * of text conversion. An exception in that work ends as error info and a failing HRESULT. The
 * count kept by CallScope lets the destructor cancel and wait until no call is left that could use
 * the converter.
 */
#include "Quorvix_TLB.h"

#include <chrono>
#include <cstdio>
#include <new>

#include "platform/com/com.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registry_file.h"
#include "platform/rtl/sysutils/codepage.h"

namespace quorvix {

namespace {

// The call wrapper of every member: *Value is NULL before anything can fail,
// and stays NULL when something does.
template <class F>
HRESULT guarded(BSTR* value, bool hasValue, F body) noexcept {
  // A null out pointer is refused before body runs, so no script is executed whose result could
  // not be handed over.
  if (hasValue) {
    if (!value) return E_POINTER;
    *value = nullptr;
  }
  auto fail = [](const std::string& message, int helpContext) {
    return com::SetAnsiErrorInfo(E_UNEXPECTED, IID_IQuorvix, com::kQuorvixProgId, message,
                                 static_cast<DWORD>(helpContext));
  };
  try {
    BSTR result = body();
    if (hasValue) *value = result;
    return S_OK;
  } catch (const Exception& e) {
    return fail(e.Message(), e.HelpContext());
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand before the general one.
    return fail("Out of memory", 0);
  } catch (const std::exception& e) {
    return fail(e.what(), 0);
  } catch (...) {
    return fail("Unexpected failure", 0);
  }
}

// Called inside the guarded bodies, so a conversion that throws is reported like a converter
// failure.
std::string in(BSTR b) { return com::BstrToAnsi(b); }

}  // namespace

BSTR AnsiResult(const std::string& text) {
  if (text.empty()) return nullptr;
  BSTR b = com::AnsiToBstr(text);
  if (!b) throw std::bad_alloc();
  return b;
}

BSTR PackCompiledImage(const TCompiledScriptBinary& image) {
  const std::size_t n = image.size();
  if (n == 0) return nullptr;
  const std::size_t units = (n + 1) / 2;
  // Tested as a size_t, before the cast to UINT could cut the number short.
  if (units > 0x3FFFFFFFu) throw std::bad_alloc();
  BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (!b) throw std::bad_alloc();
  for (std::size_t k = 0; k < units; ++k) {
    const unsigned lo = image[2 * k];
    // Bytes 41 42 43 (hex) become the units 4241 and 0043. Unpacking those gives 41 42 43 00, so
    // an odd image comes back one zero byte longer.
    const unsigned hi = 2 * k + 1 < n ? image[2 * k + 1] : 0u;
    b[k] = static_cast<char16_t>(lo | (hi << 8));
  }
  return b;
}

TCompiledScriptBinary UnpackCompiledImage(BSTR packed) {
  // The length is the one stored with the BSTR, so zero units inside an image do not end it; NULL
  // has length 0 and gives an empty image.
  const UINT m = SysStringLen(packed);
  TCompiledScriptBinary bytes(static_cast<std::size_t>(m) * 2);
  for (UINT k = 0; k < m; ++k) {
    bytes[2 * k] = static_cast<std::uint8_t>(packed[k] & 0xFF);
    bytes[2 * k + 1] = static_cast<std::uint8_t>(packed[k] >> 8);
  }
  return bytes;
}

std::string ConstructionFailureText(const std::string& message) {
  std::string text = message;
  // Compared unsigned so that accented letters, negative in a signed char, also get the full stop:
  // "failed" gains one, "failed." and "failed!" do not.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

TQuorvix::TQuorvix() : TAutoObject(com::QuorvixCoClassDesc()), converter_(std::make_unique<TzelConverter>()) {}

// Must not run inside one of the object's own calls on the same thread: the loop would wait for a
// call that cannot return.
TQuorvix::~TQuorvix() {
  std::unique_lock<std::mutex> lock(callsLock_);
  // Cancelled again until the calls are out: a call between two scripts
  // misses a cancel made while no script runs.
  while (calls_ > 0) {
    converter_->Cancel();
    // Waiting releases callsLock_, which a finishing CallScope needs to lower the count.
    callsDone_.wait_for(lock, std::chrono::milliseconds(20));
  }
  lock.unlock();
  converter_.reset();
}

TQuorvix::CallScope::CallScope(TQuorvix& q) : q_(q) {
  std::lock_guard<std::mutex> lock(q_.callsLock_);
  ++q_.calls_;
}

// The last touch of the object by the call: the destructor may run as soon
// as the lock is released.
TQuorvix::CallScope::~CallScope() {
  std::lock_guard<std::mutex> lock(q_.callsLock_);
  // Notified under the lock, so the destructor cannot wake and destroy callsDone_ while notify_all
  // is still using it.
  if (--q_.calls_ == 0) q_.callsDone_.notify_all();
}

HRESULT TQuorvix::Execute(BSTR aLoadScript, BSTR aOutputScript, BSTR aContent, BSTR aParams, BSTR* Value) {
  CallScope call(*this);
  return guarded(Value, true, [&] {
    return AnsiResult(converter_->Execute(in(aLoadScript), in(aOutputScript), in(aContent), in(aParams)));
  });
}

HRESULT TQuorvix::LoadFromBinaryFile(BSTR aFileName, BSTR* Value) {
  CallScope call(*this);
  return guarded(Value, true, [&] { return AnsiResult(converter_->LoadFromBinaryFile(in(aFileName))); });
}

// Without an out value, guarded gets no pointer and drops the nullptr that body returns; the
// property setters do the same.
HRESULT TQuorvix::SaveToBinaryFile(BSTR aStr, BSTR aFileName) {
  CallScope call(*this);
  return guarded(nullptr, false, [&]() -> BSTR {
    converter_->SaveToBinaryFile(in(aStr), in(aFileName));
    return nullptr;
  });
}

HRESULT TQuorvix::TesteScript(BSTR, BSTR* Value) {
  CallScope call(*this);
  return guarded(Value, true, []() -> BSTR { return nullptr; });
}

HRESULT TQuorvix::get_MappingXsdFileName(BSTR* Value) {
  CallScope call(*this);
  return guarded(Value, true, [&] { return AnsiResult(converter_->MappingXsdFileName()); });
}

HRESULT TQuorvix::put_MappingXsdFileName(BSTR Value) {
  CallScope call(*this);
  return guarded(nullptr, false, [&]() -> BSTR {
    converter_->SetMappingXsdFileName(in(Value));
    return nullptr;
  });
}

HRESULT TQuorvix::get_PathScript(BSTR* Value) {
  CallScope call(*this);
  return guarded(Value, true, [&] { return AnsiResult(converter_->PathScript()); });
}

HRESULT TQuorvix::put_PathScript(BSTR Value) {
  CallScope call(*this);
  return guarded(nullptr, false, [&]() -> BSTR {
    converter_->SetPathScript(in(Value));
    return nullptr;
  });
}

HRESULT TQuorvix::get_PathXsd(BSTR* Value) {
  CallScope call(*this);
  return guarded(Value, true, [&] { return AnsiResult(converter_->PathXsd()); });
}

HRESULT TQuorvix::put_PathXsd(BSTR Value) {
  CallScope call(*this);
  return guarded(nullptr, false, [&]() -> BSTR {
    converter_->SetPathXsd(in(Value));
    return nullptr;
  });
}

// The image bypasses in(), since a conversion to ANSI would change its bytes.
HRESULT TQuorvix::ExecuteCompiled(BSTR aCompiledScript, BSTR aInput, BSTR aParams, BSTR* Value) {
  CallScope call(*this);
  return guarded(Value, true, [&] {
    return AnsiResult(converter_->ExecuteCompiled(UnpackCompiledImage(aCompiledScript), in(aInput), in(aParams)));
  });
}

HRESULT TQuorvix::CompileScript(BSTR aScript, BSTR* Value) {
  CallScope call(*this);
  return guarded(Value, true, [&] { return PackCompiledImage(converter_->CompileScript(in(aScript))); });
}

}  // namespace quorvix
