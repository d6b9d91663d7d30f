// The entry points of the signature module (quorvix_signature.so), the one
// binary that links xmlsec and its crypto back end. The XML library loads it
// with dlopen at the first signature check, so programs that never check a
// signature never load xmlsec, OpenSSL or libxslt. Plain C across the
// boundary: no C++ object, exception or allocator passes between the two.
#pragma once

#include <libxml/tree.h>

extern "C" {

// Raised whenever an entry point changes: a module of another build is
// refused instead of being called wrongly.
#define QVX_SIGNATURE_MODULE_INTERFACE 1

typedef struct QvxSignatureModule {
  int interfaceVersion;
  // Sets up xmlsec and its crypto engine once; nullptr when ready, else why
  // not (static text). libxml2 is set up by the caller first.
  const char* (*initialise)(void);
  // Checks the first ds:Signature of a parsed document. Returns the rule that
  // failed (SignatureRule's value; 0 when it verifies) and sets *reason to a
  // UTF-8 text from malloc (the caller frees it; nullptr when valid or out of
  // memory). The caller holds libxml2's error capture and the guard against
  // external loads around the call.
  int (*verify)(xmlDocPtr doc, char** reason);
} QvxSignatureModule;

// The module's one exported symbol.
#define QVX_SIGNATURE_MODULE_ENTRY "QvxSignatureModuleEntry"
typedef const QvxSignatureModule* (*QvxSignatureModuleEntryFn)(void);

}  // extern "C"
