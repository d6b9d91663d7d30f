#pragma once
// TQuorvix: the automation object behind the Quorvix class. Every member
// converts the host's BSTRs to Windows-1252, calls the object's converter,
// and turns any failure into E_UNEXPECTED with the thread's error info.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "automation/quorvix_typeinfo.h"
#include "host/zelConverter.h"
#include "platform/com/typeinfo.h"

namespace quorvix {

class TQuorvix : public com::TAutoObject<IQuorvix> {
public:
  // The new object holds one reference, owned by the creator. Raises when the
  // converter cannot be built.
  TQuorvix();

  HRESULT Execute(BSTR aLoadScript, BSTR aOutputScript, BSTR aContent, BSTR aParams, BSTR* Value) override;
  HRESULT LoadFromBinaryFile(BSTR aFileName, BSTR* Value) override;
  HRESULT SaveToBinaryFile(BSTR aStr, BSTR aFileName) override;
  HRESULT TesteScript(BSTR aContent, BSTR* Value) override;
  HRESULT get_MappingXsdFileName(BSTR* Value) override;
  HRESULT put_MappingXsdFileName(BSTR Value) override;
  HRESULT get_PathScript(BSTR* Value) override;
  HRESULT put_PathScript(BSTR Value) override;
  HRESULT get_PathXsd(BSTR* Value) override;
  HRESULT put_PathXsd(BSTR Value) override;
  HRESULT ExecuteCompiled(BSTR aCompiledScript, BSTR aInput, BSTR aParams, BSTR* Value) override;
  HRESULT CompileScript(BSTR aScript, BSTR* Value) override;

  TzelConverter& Converter() { return *converter_; }

protected:
  // The last Release during a call on another thread cancels what the call
  // runs and waits for the call to return before the object goes away.
  ~TQuorvix() override;

private:
  // Counts the calls inside the object's members.
  class CallScope {
  public:
    explicit CallScope(TQuorvix& q);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

  private:
    TQuorvix& q_;
  };

  std::unique_ptr<TzelConverter> converter_;
  std::mutex callsLock_;
  std::condition_variable callsDone_;
  int calls_ = 0;
};

// The compiled image in a BSTR: two bytes to a code unit, low byte first;
// an odd length leaves the last unit's high byte 0. Empty image: NULL.
BSTR PackCompiledImage(const TCompiledScriptBinary& image);
// All 2 x SysStringLen bytes of the BSTR, unchanged.
TCompiledScriptBinary UnpackCompiledImage(BSTR packed);

// Windows-1252 text to a BSTR; the empty text is the NULL BSTR.
BSTR AnsiResult(const std::string& text);

// What the class factory shows when an object cannot be built: the message
// with a full stop appended when its last character sorts above '.'.
std::string ConstructionFailureText(const std::string& message);

}  // namespace quorvix
