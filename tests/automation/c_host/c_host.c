/* A host written in plain C against quorvix/automation.h only: loads the
 * module with dlopen, gets its class factory, creates the object, sets the
 * properties, runs Execute, CompileScript + ExecuteCompiled with images of
 * both parities, reads the error info of a failure and calls members late
 * bound through IDispatch by name.
 *   automation_c_host LIBRARY SCRATCH_DIR        exit status 0 when all pass */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "quorvix/automation.h"

/* Acts as a C client that knows the module only through its header and exported names. main loads
   the library, fills the function pointers that all helpers use, then creates the object through
   the factory and runs direct calls, compiled images and late-bound calls in turn. Failed checks
   are counted and the run goes on, while trouble with the setup ends the program with status 2.
   Strings are allocated and freed with the module's own functions, and the module must report that
   it can be unloaded before the first object and after the last release. */
typedef HRESULT (*GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT (*CanUnloadFn)(void);
typedef BSTR (*AllocFn)(const OLECHAR*);
typedef BSTR (*AllocLenFn)(const OLECHAR*, UINT);
typedef void (*FreeFn)(BSTR);
typedef UINT (*LenFn)(BSTR);
typedef HRESULT (*GetErrorInfoFn)(ULONG, IErrorInfo**);
typedef void (*VariantInitFn)(VARIANTARG*);
typedef HRESULT (*VariantClearFn)(VARIANTARG*);

/* Filled by main right after loading; no helper below may run before that. */
static GetClassObjectFn pDllGetClassObject;
static CanUnloadFn pDllCanUnloadNow;
static AllocFn pSysAllocString;
static AllocLenFn pSysAllocStringLen;
static FreeFn pSysFreeString;
static LenFn pSysStringLen;
static GetErrorInfoFn pGetErrorInfo;
static VariantInitFn pVariantInit;
static VariantClearFn pVariantClear;

/* Decides the exit status at the end of main. */
static int failures = 0;

/* Evaluates the condition once and carries on after a failure, so code that needs a result must
   test it again. The do/while form makes the macro a single statement, usable in an if without
   braces. */
#define CHECK(cond)                                                  \
  do {                                                               \
    if (!(cond)) {                                                   \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                    \
    }                                                                \
  } while (0)

/* ASCII text to a BSTR. */
static BSTR ascii(const char* s) {
  size_t n = strlen(s), i;
  /* With a NULL source SysAllocStringLen reserves n units plus a terminator and leaves the text to
     be filled in by the loop. */
  BSTR b = pSysAllocStringLen(NULL, (UINT)n);
  for (i = 0; i < n; ++i) b[i] = (OLECHAR)(unsigned char)s[i];
  return b;
}

/* A BSTR equals an ASCII text (NULL equals ""). */
static int equals(BSTR b, const char* s) {
  /* SysStringLen gives 0 for NULL, so the loop never touches a NULL string. */
  UINT n = pSysStringLen(b), i;
  if (n != strlen(s)) return 0;
  for (i = 0; i < n; ++i)
    if (b[i] != (OLECHAR)(unsigned char)s[i]) return 0;
  return 1;
}

static void print(const char* what, BSTR b) {
  UINT n = pSysStringLen(b), i;
  fprintf(stderr, "%s: \"", what);
  /* Anything outside ASCII is shown as a question mark, which is enough for a diagnostic. */
  for (i = 0; i < n; ++i) fputc(b[i] < 128 ? (int)b[i] : '?', stderr);
  fprintf(stderr, "\"\n");
}

static void writeFile(const char* path, const char* text) {
  FILE* f = fopen(path, "wb");
  if (!f) {
    fprintf(stderr, "cannot write %s\n", path);
    /* Status 2 marks a broken setup, as opposed to 1 for failed checks. */
    exit(2);
  }
  fputs(text, f);
  fclose(f);
}

static void* sym(void* lib, const char* name) {
  void* p = dlsym(lib, name);
  /* Stopping here keeps a missing export from turning into a call through a null pointer later. */
  if (!p) {
    fprintf(stderr, "missing export %s\n", name);
    exit(2);
  }
  return p;
}

/* The image's length from its header (bytes 8..11, little-endian), read
 * from the packed BSTR: code units 4 and 5. */
static UINT imageLength(BSTR packed) {
  /* Six units are the twelve bytes that reach the end of the length field; a shorter or NULL
     string yields 0, which the caller's check reports. */
  if (pSysStringLen(packed) < 6) return 0;
  /* The lower unit holds the low 16 bits: units 0x0065 and 0x0000 give 101. */
  return (UINT)packed[4] | ((UINT)packed[5] << 16);
}

/* The description of the thread's error info, checked for GUID and source. */
static BSTR takeErrorDescription(void) {
  IErrorInfo* info = NULL;
  BSTR source = NULL, description = NULL;
  GUID guid;
  /* The first argument is reserved and must be 0. NULL is returned when no error info is set;
     otherwise the caller owns the returned string and frees it. */
  if (pGetErrorInfo(0, &info) != S_OK || !info) return NULL;
  CHECK(info->lpVtbl->GetGUID(info, &guid) == S_OK);
  CHECK(IsEqualGUID(&guid, &IID_IQuorvix));
  CHECK(info->lpVtbl->GetSource(info, &source) == S_OK);
  CHECK(equals(source, "Quorvix_events.Quorvix"));
  CHECK(info->lpVtbl->GetDescription(info, &description) == S_OK);
  pSysFreeString(source);
  /* The strings were handed out by the getters, so the description outlives the error object
     released here. */
  info->lpVtbl->Release(info);
  return description;
}

/* Pads a string constant until an odd and an even image size have both been run, because only an
   odd image needs a padding byte in its last code unit. */
static void testImages(IQuorvix* q) {
  int seenOdd = 0, seenEven = 0, pad;
  char src[256];
  for (pad = 0; pad < 64 && !(seenOdd && seenEven); ++pad) {
    BSTR script, packed = NULL, input, out = NULL;
    UINT n;
    int odd;
    char expected[128];
    /* The precision argument takes the first pad characters of the literal, from none up to 63, so
       both buffers in this function have ample room. */
    snprintf(src, sizeof src, "begin Output := Input + '%.*s'; end.", pad,
             "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    script = ascii(src);
    CHECK(q->lpVtbl->CompileScript(q, script, &packed) == S_OK);
    pSysFreeString(script);
    /* The true size has to come from the header, as the BSTR counts units only: 51 units may hold
       101 or 102 bytes. */
    n = imageLength(packed);
    odd = (int)(n % 2);
    CHECK(n > 0);
    CHECK(pSysStringLen(packed) == (n + 1) / 2);
    /* This parity has been covered, so only the string is freed before the next size is tried. */
    if ((odd && seenOdd) || (!odd && seenEven)) {
      pSysFreeString(packed);
      continue;
    }
    if (odd) {
      seenOdd = 1;
      /* At 101 bytes this is unit 50, whose high half is the padding. */
      CHECK((packed[n / 2] >> 8) == 0);
    } else {
      seenEven = 1;
    }
    input = ascii("in");
    CHECK(q->lpVtbl->ExecuteCompiled(q, packed, input, NULL, &out) == S_OK);
    snprintf(expected, sizeof expected, "in%.*s", pad,
             "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    CHECK(equals(out, expected));
    pSysFreeString(input);
    pSysFreeString(out);
    pSysFreeString(packed);
  }
  CHECK(seenOdd && seenEven);
}

/* Does what a scripting host does for a property assignment: looks the name up, then invokes the
   id with one argument. */
static void setByName(IDispatch* d, const char* name, const char* value) {
  OLECHAR wname[64];
  LPOLESTR names[1];
  DISPID id = 0, named = DISPID_PROPERTYPUT;
  VARIANT arg;
  DISPPARAMS params;
  size_t i;
  /* Stops at 63 characters to leave room for the terminator; a longer name would be cut short. */
  for (i = 0; name[i] && i < 63; ++i) wname[i] = (OLECHAR)name[i];
  wname[i] = 0;
  names[0] = wname;
  CHECK(d->lpVtbl->GetIDsOfNames(d, &IID_NULL, names, 1, 1033, &id) == S_OK);
  pVariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = ascii(value);
  params.rgvarg = &arg;
  /* The new value must be marked as DISPID_PROPERTYPUT, the convention by which Invoke recognises
     it. */
  params.rgdispidNamedArgs = &named;
  params.cArgs = 1;
  params.cNamedArgs = 1;
  CHECK(d->lpVtbl->Invoke(d, id, &IID_NULL, 1033, DISPATCH_PROPERTYPUT, &params, NULL, NULL, NULL) == S_OK);
  /* Frees the string as well, since the variant owns it. */
  pVariantClear(&arg);
}

static void testDispatch(IQuorvix* q, const char* scripts, const char* xsd) {
  IDispatch* d = NULL;
  /* Written in lower case to show that the lookup ignores case, and kept in a writable array
     because the name parameter is not const. */
  OLECHAR wexecute[] = {'e', 'x', 'e', 'c', 'u', 't', 'e', 0};
  LPOLESTR names[1];
  DISPID id = 0;
  VARIANT args[4], result;
  DISPPARAMS params;
  EXCEPINFO ex;
  int i;
  CHECK(q->lpVtbl->QueryInterface(q, &IID_IDispatch, (void**)&d) == S_OK);
  if (!d) return;
  setByName(d, "PathScript", scripts);
  setByName(d, "PATHXSD", xsd);
  names[0] = wexecute;
  CHECK(d->lpVtbl->GetIDsOfNames(d, &IID_NULL, names, 1, 1033, &id) == S_OK);
  CHECK(id == 201);
  for (i = 0; i < 4; ++i) pVariantInit(&args[i]);
  args[3].vt = VT_BSTR; /* arguments are passed last first */
  args[3].bstrVal = ascii("echo");
  args[2].vt = VT_BSTR;
  args[2].bstrVal = ascii("echo");
  args[1].vt = VT_BSTR;
  args[1].bstrVal = ascii("late");
  /* A string variant holding NULL is a valid empty string, here for the last parameter. */
  args[0].vt = VT_BSTR;
  args[0].bstrVal = NULL;
  params.rgvarg = args;
  params.rgdispidNamedArgs = NULL;
  params.cArgs = 4;
  params.cNamedArgs = 0;
  pVariantInit(&result);
  CHECK(d->lpVtbl->Invoke(d, id, &IID_NULL, 1033, DISPATCH_METHOD, &params, &result, NULL, NULL) == S_OK);
  CHECK(result.vt == VT_BSTR);
  /* The script replaces Output each time, so running echo as both load and output script leaves a
     single pair of brackets. */
  CHECK(equals(result.bstrVal, "[late]"));
  pVariantClear(&result);
  /* A failure comes back as DISP_E_EXCEPTION with the description. */
  pSysFreeString(args[3].bstrVal);
  args[3].bstrVal = ascii("missing");
  /* Zeroed first, so a string that Invoke leaves unset stays NULL and can be passed to
     SysFreeString below, which ignores NULL. */
  memset(&ex, 0, sizeof ex);
  CHECK(d->lpVtbl->Invoke(d, id, &IID_NULL, 1033, DISPATCH_METHOD, &params, &result, &ex, NULL) ==
        DISP_E_EXCEPTION);
  CHECK(ex.scode == E_UNEXPECTED);
  CHECK(equals(ex.bstrSource, "Quorvix_events.Quorvix"));
  CHECK(ex.bstrDescription && pSysStringLen(ex.bstrDescription) > 0);
  pSysFreeString(ex.bstrSource);
  pSysFreeString(ex.bstrDescription);
  pSysFreeString(ex.bstrHelpFile);
  /* Also frees the replaced script name, because the array still owns every string placed in it. */
  for (i = 0; i < 4; ++i) pVariantClear(&args[i]);
  d->lpVtbl->Release(d);
}

/* Creates a folder and the folders above it that are missing. */
static void makeDirs(const char* path) {
  char buf[4096];
  size_t n = strlen(path);
  /* An empty path or one that does not fit the buffer is skipped without a message. */
  if (n == 0 || n >= sizeof buf) return;
  memcpy(buf, path, n + 1);
  /* Starts at 1 to pass over a leading slash. For /tmp/a/b the loop creates /tmp and /tmp/a by
     cutting the text at each slash, and the call after the loop creates the full path. */
  for (size_t i = 1; i < n; ++i) {
    if (buf[i] != '/') continue;
    buf[i] = 0;
    /* The result is ignored because folders that already exist make mkdir fail; a folder that is
       really missing shows up when the script is written. */
    mkdir(buf, 0777);
    buf[i] = '/';
  }
  mkdir(buf, 0777);
}

int main(int argc, char** argv) {
  void* lib;
  IClassFactory* factory = NULL;
  IQuorvix* q = NULL;
  char scripts[1024], xsd[1024], file[1200];
  BSTR b1, b2, b3, b4, value = NULL, description;
  if (argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY SCRATCH_DIR\n", argv[0]);
    return 2;
  }
  /* RTLD_LOCAL keeps the module's symbols out of the global scope, so they are reached through
     dlsym only; RTLD_NOW makes an unresolved function fail here and not in the middle of a test. */
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  pDllGetClassObject = (GetClassObjectFn)sym(lib, "DllGetClassObject");
  pDllCanUnloadNow = (CanUnloadFn)sym(lib, "DllCanUnloadNow");
  pSysAllocString = (AllocFn)sym(lib, "SysAllocString");
  pSysAllocStringLen = (AllocLenFn)sym(lib, "SysAllocStringLen");
  pSysFreeString = (FreeFn)sym(lib, "SysFreeString");
  pSysStringLen = (LenFn)sym(lib, "SysStringLen");
  pGetErrorInfo = (GetErrorInfoFn)sym(lib, "GetErrorInfo");
  pVariantInit = (VariantInitFn)sym(lib, "VariantInit");
  pVariantClear = (VariantClearFn)sym(lib, "VariantClear");

  /* Scratch folders with one script; the scratch root may not exist yet. */
  makeDirs(argv[2]);
  snprintf(scripts, sizeof scripts, "%s/scripts", argv[2]);
  snprintf(xsd, sizeof xsd, "%s/xsd", argv[2]);
  mkdir(scripts, 0777);
  mkdir(xsd, 0777);
  snprintf(file, sizeof file, "%s/echo.txt", scripts);
  writeFile(file, "begin\n  Output := '[' + Input + ']';\nend.\n");

  CHECK(pDllCanUnloadNow() == S_OK);
  CHECK(pDllGetClassObject(&CLSID_Quorvix, &IID_IClassFactory, (void**)&factory) == S_OK);
  /* Nothing below can run without a factory, and the failed check has already been printed. */
  if (!factory) return 1;
  CHECK(factory->lpVtbl->CreateInstance(factory, NULL, &IID_IQuorvix, (void**)&q) == S_OK);
  /* The factory goes first, so the S_FALSE checked next is owed to the object alone. */
  factory->lpVtbl->Release(factory);
  if (!q) return 1;
  CHECK(pDllCanUnloadNow() == S_FALSE);

  b1 = ascii(scripts);
  b2 = ascii(xsd);
  CHECK(q->lpVtbl->put_PathScript(q, b1) == S_OK);
  CHECK(q->lpVtbl->put_PathXsd(q, b2) == S_OK);
  CHECK(q->lpVtbl->get_PathScript(q, &value) == S_OK);
  CHECK(equals(value, scripts));
  pSysFreeString(value);
  pSysFreeString(b1);
  pSysFreeString(b2);

  b1 = ascii("echo");
  b3 = ascii("abc");
  value = NULL;
  /* One script name is passed for both roles, and the fourth argument is NULL, which reads as
     empty. */
  CHECK(q->lpVtbl->Execute(q, b1, b1, b3, NULL, &value) == S_OK);
  if (!equals(value, "[abc]")) print("Execute", value);
  CHECK(equals(value, "[abc]"));
  pSysFreeString(value);

  /* A failure: E_UNEXPECTED, NULL Value, error info with the message. */
  b4 = ascii("nothere");
  value = pSysAllocString(u"stale");
  /* The failing call overwrites value without freeing it, so a second pointer is kept to release
     the old string. */
  b2 = value;
  CHECK(q->lpVtbl->Execute(q, b4, b1, b3, NULL, &value) == E_UNEXPECTED);
  CHECK(value == NULL);
  pSysFreeString(b2);
  description = takeErrorDescription();
  CHECK(description != NULL);
  {
    /* "Arquivo de script n\u00e3o encontrado: nothere" */
    static const OLECHAR expected[] = u"Arquivo de script n\u00e3o encontrado: nothere";
    /* The array includes the terminator, which the BSTR length leaves out. */
    UINT n = (UINT)(sizeof expected / sizeof expected[0]) - 1;
    CHECK(pSysStringLen(description) == n);
    /* The first operand keeps memcmp away from a NULL description. */
    CHECK(description && memcmp(description, expected, n * sizeof(OLECHAR)) == 0);
  }
  pSysFreeString(description);
  pSysFreeString(b1);
  pSysFreeString(b3);
  pSysFreeString(b4);

  testImages(q);
  testDispatch(q, scripts, xsd);

  value = pSysAllocString(u"stale");
  b2 = value;
  CHECK(q->lpVtbl->TesteScript(q, NULL, &value) == S_OK);
  CHECK(value == NULL);
  pSysFreeString(b2);

  q->lpVtbl->Release(q);
  /* Fails if any reference to the object, the factory or the dispatch interface was left behind by
     the steps above. */
  CHECK(pDllCanUnloadNow() == S_OK);
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  else printf("C host: all checks passed\n");
  return failures ? 1 : 0;
}
