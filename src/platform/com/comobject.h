#pragma once
// Bases for COM objects written in C++: reference counting, QueryInterface
// over the interfaces a class derives from, ISupportErrorInfo, the
// module-wide count of live objects and server locks, and a generic class
// factory.
//
//   class TThing : public TErrorInfoComObject<IThing> { ... IThing members ... };
//   IThing* p = new TThing;      // one reference, owned by the creator
//
// QueryInterface answers IUnknown (the first interface) and each listed
// interface; an interface derived from IDispatch answers IDispatch as well
// (the first such interface wins).

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <type_traits>

#include "platform/com/com.h"

namespace quorvix::com {

// Objects alive in the module and server locks (IClassFactory::LockServer):
// DllCanUnloadNow answers S_OK only when both are zero.
void ModuleAddRef() noexcept;
void ModuleRelease() noexcept;
void ModuleLock(bool lock) noexcept;  // an unlock without a lock is ignored
long ModuleObjectCount() noexcept;
long ModuleLockCount() noexcept;
HRESULT ModuleCanUnloadNow() noexcept;

enum class TModuleCount { Counted, NotCounted };

template <class I>
bool AnswersIid(const IID& iid) noexcept {
  if (iid == InterfaceId<I>::value) return true;
  if constexpr (std::is_base_of_v<IDispatch, I> && !std::is_same_v<IDispatch, I>) return iid == IID_IDispatch;
  return false;
}

template <class First, class... Rest>
class TComObject : public First, public Rest... {
public:
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = QueryInterfacePointer(riid);
    if (!*ppvObject) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  IUnknown* Unknown() noexcept { return static_cast<First*>(this); }

protected:
  // Starts with one reference, owned by the creator.
  explicit TComObject(TModuleCount count = TModuleCount::Counted) : counted_(count == TModuleCount::Counted) {
    if (counted_) ModuleAddRef();
  }
  virtual ~TComObject() {
    if (counted_) ModuleRelease();
  }

  // The interface pointer for riid (no reference added), or null.
  virtual void* QueryInterfacePointer(const IID& riid) noexcept {
    if (riid == IID_IUnknown) return Unknown();
    void* p = nullptr;
    if (AnswersIid<First>(riid)) p = static_cast<First*>(this);
    ((p == nullptr && AnswersIid<Rest>(riid) ? (p = static_cast<Rest*>(this), 0) : 0), ...);
    return p;
  }

private:
  std::atomic<ULONG> refs_{1};
  bool counted_;
};

// Adds ISupportErrorInfo: S_OK for every interface the object answers.
template <class First, class... Rest>
class TErrorInfoComObject : public TComObject<First, Rest..., ISupportErrorInfo> {
  using Base = TComObject<First, Rest..., ISupportErrorInfo>;

public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return this->QueryInterfacePointer(riid) ? S_OK : S_FALSE;
  }

protected:
  using Base::Base;
};

// Hands the object's interface riid to *ppv and drops the creator's
// reference: the object is freed when riid is not answered.
template <class T>
HRESULT QueryAndRelease(T* object, REFIID riid, void** ppv) noexcept {
  if (!ppv) {
    object->Release();
    return E_POINTER;
  }
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// A class factory for one class. create returns a new object holding one
// reference for the caller; it may throw. When it throws an exception with
// a message, onFailure receives the message (Windows-1252) and the request
// is answered with E_UNEXPECTED and no object; std::bad_alloc answers
// E_OUTOFMEMORY.
class TClassFactory : public TComObject<IClassFactory> {
public:
  using CreateFunc = std::function<IUnknown*()>;
  using FailureHook = std::function<void(const std::string& message)>;

  TClassFactory(const CLSID& clsid, CreateFunc create, FailureHook onFailure = {});

  const CLSID& ClassId() const noexcept { return clsid_; }

  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  HRESULT LockServer(BOOL fLock) override;

private:
  void fail(const std::string& message) noexcept;

  CLSID clsid_;
  CreateFunc create_;
  FailureHook onFailure_;
};

}  // namespace quorvix::com
