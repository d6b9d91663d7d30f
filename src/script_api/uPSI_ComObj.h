#pragma once
// TPSImport_ComObj: automation objects for scripts. CreateOleObject makes an
// object through the COM layer's instance creation (built-in classes, then
// the registry file) and hands it over as a Variant; members of such a
// Variant are late-bound (GetIDsOfNames, then Invoke, at every call) through
// the binder this plug-in installs in the script engine.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/com.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils/variant.h"
#include "platform/script/imports/plugin.h"
#include "platform/script/vm/late_binding.h"

namespace quorvix {

namespace comobj {

// What automation failures raise (scripts see the class names).
class EOleError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EOleError"; }
  bool InheritsFrom(std::string_view c) const noexcept override {
    return c == "EOleError" || Exception::InheritsFrom(c);
  }
};

class EOleSysError : public EOleError {
public:
  EOleSysError(std::string message, HRESULT errorCode) : EOleError(std::move(message)), errorCode_(errorCode) {}
  HRESULT ErrorCode() const noexcept { return errorCode_; }
  const char* ClassName() const noexcept override { return "EOleSysError"; }
  bool InheritsFrom(std::string_view c) const noexcept override {
    return c == "EOleSysError" || EOleError::InheritsFrom(c);
  }

private:
  HRESULT errorCode_;
};

// An error the object raised (DISP_E_EXCEPTION): its description is the
// message, with the source and help file it named.
class EOleException : public EOleSysError {
public:
  EOleException(std::string message, HRESULT errorCode, std::string source, std::string helpFile,
                std::int32_t helpContext)
      : EOleSysError(std::move(message), errorCode),
        source_(std::move(source)),
        helpFile_(std::move(helpFile)),
        helpContext_(helpContext) {}
  const std::string& Source() const noexcept { return source_; }
  const std::string& HelpFile() const noexcept { return helpFile_; }
  std::int32_t HelpContextId() const noexcept { return helpContext_; }
  const char* ClassName() const noexcept override { return "EOleException"; }
  bool InheritsFrom(std::string_view c) const noexcept override {
    return c == "EOleException" || EOleSysError::InheritsFrom(c);
  }

private:
  std::string source_, helpFile_;
  std::int32_t helpContext_;
};

// The engine's Variant as a COM VARIANT (out is overwritten, not cleared
// first; the caller clears it). Strings go as BSTRs, dispatch and unknown
// pointers with a reference of their own. EOleError for what COM cannot
// carry (an object reference).
void VariantToCom(const Variant& v, VARIANT& out);
// A COM VARIANT as the engine's Variant (by-reference values read through,
// DECIMAL as Double); EOleError for arrays and other types scripts cannot hold.
Variant VariantFromCom(const VARIANT& v);

// A new object of the class named by ProgID or by CLSID in braces, as a
// Variant holding its dispatch interface. EOleSysError when it cannot be made.
Variant CreateOleObject(std::string_view classNameAnsi);

// The binder the plug-in installs: names through GetIDsOfNames, calls through Invoke.
script::LateBinder& DispatchLateBinder();

}  // namespace comobj

class TPSImport_ComObj : public script::ScriptPlugin {
public:
  std::string_view Name() const override { return "TPSImport_ComObj"; }
  void Declare(script::DeclarationRegistry& decls) override;
  // Also installs DispatchLateBinder() in the engine (once per process).
  void Bind(script::RoutineRegistry& routines) override;
};

}  // namespace quorvix
