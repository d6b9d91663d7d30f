#pragma once
// Classes built into the process: a ProgID and CLSID answered by a factory
// function, without the registry file or a module to load. QvxCreateInstance
// looks here first. ProgIDs compare without regard to letter case; the table
// may be used from any thread.

#include <string_view>

#include "platform/com/comobject.h"

namespace quorvix::com {

// Registers (or replaces) the class named progId. create returns a new object
// holding one reference for the caller; it may throw (a message becomes the
// thread's error info and E_UNEXPECTED, std::bad_alloc E_OUTOFMEMORY).
// Several ProgIDs may share one CLSID; the CLSID then answers the last one.
void RegisterBuiltinClass(std::u16string_view progId, const CLSID& clsid, TClassFactory::CreateFunc create);

// The CLSID of a built-in ProgID; false when there is none.
bool FindBuiltinClass(std::u16string_view progId, CLSID& clsid);

// Creates an instance of a built-in class and queries riid. False (and *ppv
// untouched) when no built-in class has this CLSID; hr is the creation's result.
bool CreateBuiltinInstance(const CLSID& clsid, REFIID riid, void** ppv, HRESULT& hr) noexcept;

}  // namespace quorvix::com
