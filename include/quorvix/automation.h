/*
 * Quorvix automation interface for hosts on Linux.
 *
 * Types, sizes and layouts are those of 64-bit Windows, so code written
 * against the COM documentation compiles here unchanged: LONG, ULONG, DWORD,
 * HRESULT, UINT, LCID and DISPID are 32-bit; WORD and VARTYPE 16-bit;
 * OLECHAR is char16_t; a BSTR points at UTF-16 text preceded by a 32-bit byte
 * length and followed by a null unit. Calls use the platform's default C
 * calling convention.
 *
 * In C every interface is a struct whose first member points at its vtable
 * (obj->lpVtbl->Method(obj, ...)); in C++ it is an abstract class of the same
 * layout (obj->Method(...)). The vtable structs are declared in both.
 * C hosts need C11 (anonymous structs and unions); C++ hosts C++17.
 */
#ifndef QUORVIX_AUTOMATION_H
#define QUORVIX_AUTOMATION_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(__GNUC__) || defined(__clang__)
#define QVX_API __attribute__((visibility("default")))
/* The C form of QVX_DEFINE_GUID puts a static copy of the constants in every source file that
   includes this header, so a file that uses only a few of them would otherwise draw
   unused-variable warnings. */
#define QVX_UNUSED __attribute__((unused))
/* Anonymous structs and unions, as the layouts below use, are fine for
 * -pedantic C99 and C++ builds of hosts too. */
#define QVX_ANON __extension__
#else
#define QVX_API
#define QVX_UNUSED
#define QVX_ANON
#endif

#ifdef __cplusplus
#define QVX_EXTERN_C extern "C"
/* An exception must not unwind into a C caller. With noexcept, one that reaches the boundary ends
   the process through std::terminate instead, so implementations have to turn failures into return
   values. */
#define QVX_NOEXCEPT noexcept
#else
#define QVX_EXTERN_C extern
#define QVX_NOEXCEPT
#endif

/* Exported functions: C linkage, default visibility (the library is built
 * with -fvisibility=hidden). */
#define QVX_STDAPI QVX_EXTERN_C QVX_API HRESULT
/* For exports that do not return an HRESULT, such as SysAllocString (BSTR) or SysFreeString
   (void). SUCCEEDED and FAILED say nothing useful about their results. */
#define QVX_STDAPI_(type) QVX_EXTERN_C QVX_API type
#define STDMETHODCALLTYPE

/* ---- Basic types ------------------------------------------------------ */

typedef int32_t LONG;
/* Fixed-width types replace the long of the Windows headers: long has 64 bits on 64-bit Linux and
   would change the offsets in the structs below as well as the method signatures. */
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t INT;
typedef uint32_t UINT;
/* A 32-bit flag, not interchangeable with the 16-bit VARIANT_BOOL: the two differ in size and in
   their value for true. */
typedef int32_t BOOL;
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t BYTE;
typedef int8_t CHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uintptr_t ULONG_PTR;
typedef float FLOAT;
typedef double DOUBLE;
typedef void* PVOID;
typedef DWORD LCID;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef DWORD HREFTYPE;
typedef WORD VARTYPE;
typedef SHORT VARIANT_BOOL;
typedef double DATE;
/* wchar_t has 32 bits on Linux, so L"" literals do not fit here; hosts write u"" literals. */
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
/* To the compiler this is the same type as LPOLESTR, so a plain u"" buffer passed as a BSTR goes
   unnoticed although it has no length in front of it. Strings passed as BSTR must come from the
   SysAlloc functions. */
typedef OLECHAR* BSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
/* True is -1, all 16 bits set, so comparing a VARIANT_BOOL with TRUE (1) fails for a true value.
   Test for a difference from VARIANT_FALSE instead. */
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

/* The sizes 4 + 2 + 2 + 8 give 16 bytes with no padding. The first three fields are integers in
   host byte order and the last eight are plain bytes, so a GUID dumped from memory on a
   little-endian machine does not read like its written form. */
typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;

#ifdef __cplusplus
/* A reference here and a pointer in the C branch are passed the same way, which lets one vtable
   serve both languages. C callers therefore write &IID_IQuorvix where C++ callers write
   IID_IQuorvix. */
#define REFGUID const GUID&
#define REFIID const IID&
#define REFCLSID const CLSID&
#else
#define REFGUID const GUID*
#define REFIID const IID*
#define REFCLSID const CLSID*
#endif

/* A currency amount held as a 64-bit integer scaled by 10,000: 1.25 is stored as int64 = 12500. On
   a little-endian machine Lo and Hi are the lower and upper halves, so that amount has Lo = 12500
   and Hi = 0; Hi carries the sign. */
typedef union tagCY {
  struct {
    ULONG Lo;
    LONG Hi;
  } s;
  LONGLONG int64;
} CY;

/* The value is the 96-bit integer made of Hi32 and Lo64 divided by 10 to the power of scale: 12.34
   is Lo64 = 1234 with scale = 2. The leading wReserved must stay first, because it shares its
   place with vt when the struct lies inside a VARIANT. */
typedef struct tagDEC {
  USHORT wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONGLONG Lo64;
} DECIMAL;

/* ---- HRESULT values --------------------------------------------------- */

#define QVX_HR(x) ((HRESULT)(x))
/* Tests the sign bit only. S_FALSE is 1 and so counts as success; code that has to tell it from
   S_OK must compare with S_OK directly. */
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define S_OK QVX_HR(0)
#define S_FALSE QVX_HR(1)
#define E_UNEXPECTED QVX_HR(0x8000FFFF)
#define E_NOTIMPL QVX_HR(0x80004001)
#define E_NOINTERFACE QVX_HR(0x80004002)
#define E_POINTER QVX_HR(0x80004003)
#define E_ABORT QVX_HR(0x80004004)
#define E_FAIL QVX_HR(0x80004005)
#define E_ACCESSDENIED QVX_HR(0x80070005)
#define E_OUTOFMEMORY QVX_HR(0x8007000E)
#define E_INVALIDARG QVX_HR(0x80070057)
#define DISP_E_UNKNOWNINTERFACE QVX_HR(0x80020001)
#define DISP_E_MEMBERNOTFOUND QVX_HR(0x80020003)
#define DISP_E_PARAMNOTFOUND QVX_HR(0x80020004)
#define DISP_E_TYPEMISMATCH QVX_HR(0x80020005)
#define DISP_E_UNKNOWNNAME QVX_HR(0x80020006)
#define DISP_E_NONAMEDARGS QVX_HR(0x80020007)
#define DISP_E_BADVARTYPE QVX_HR(0x80020008)
#define DISP_E_EXCEPTION QVX_HR(0x80020009)
#define DISP_E_OVERFLOW QVX_HR(0x8002000A)
#define DISP_E_BADINDEX QVX_HR(0x8002000B)
#define DISP_E_BADPARAMCOUNT QVX_HR(0x8002000E)
#define DISP_E_PARAMNOTOPTIONAL QVX_HR(0x8002000F)
#define TYPE_E_ELEMENTNOTFOUND QVX_HR(0x8002802B)
#define CLASS_E_NOAGGREGATION QVX_HR(0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE QVX_HR(0x80040111)
#define REGDB_E_READREGDB QVX_HR(0x80040150)
#define REGDB_E_WRITEREGDB QVX_HR(0x80040151)
#define REGDB_E_CLASSNOTREG QVX_HR(0x80040154)
#define SELFREG_E_CLASS QVX_HR(0x80040201)
#define CO_E_CLASSSTRING QVX_HR(0x800401F3)
/* HRESULT_FROM_WIN32 of ERROR_MOD_NOT_FOUND and ERROR_PROC_NOT_FOUND. */
#define QVX_E_MODNOTFOUND QVX_HR(0x8007007E)
/* Built as 0x80070000 with the Win32 code in the low 16 bits: 127 is 0x7F, which gives 0x8007007F. */
#define QVX_E_PROCNOTFOUND QVX_HR(0x8007007F)

/* ---- VARIANT ---------------------------------------------------------- */

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  /* This and VT_BYREF are flags added to one of the base types above, not types of their own.
     VT_BYREF | VT_BSTR is 0x4008 and means that the variant holds a BSTR*. */
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  /* Removes the flags to leave the base type: 0x4008 & 0x0FFF is 8, VT_BSTR. A switch on the bare
     vt would miss the by-reference and array forms. */
  VT_TYPEMASK = 0x0FFF
};

/* VariantChangeType flags. */
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02

#ifdef __cplusplus
struct IUnknown;
struct IDispatch;
#else
typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;
#endif

/* Named before its body because pvarVal inside the struct already needs the type; a pointer to an
   incomplete struct is enough there. */
typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;

/* On 64-bit targets this takes 24 bytes: 8 for vt and the reserved words, then 16 for the payload.
   Argument arrays such as DISPPARAMS.rgvarg are stepped through by that size, so caller and callee
   must agree on it. */
struct tagVARIANT {
  QVX_ANON union {
    QVX_ANON struct {
      /* Tells which payload member is valid; reading another one reinterprets its bytes. Set it
         together with the payload, since VariantClear relies on it to know whether something has
         to be released. */
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      QVX_ANON union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        /* Owned by the variant when vt is plain VT_BSTR: VariantClear frees it, so the same string
           must not also be passed to SysFreeString. With VT_BYREF the string is reached through
           pbstrVal and still belongs to whoever owns the pointed-to variable. */
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        void* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        /* The untyped view of the pointer members, for code that handles VT_BYREF without looking
           at the base type. */
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        /* These two pointers set the payload size at 16 bytes. The other payload members need at
           most 8, so without this one the whole VARIANT would shrink from 24 bytes to 16. */
        struct {
          PVOID pvRecord;
          void* pRecInfo;
        } brecVal;
      };
    };
    /* Overlays the whole first 16 bytes, vt included, and not just the payload. Store the decimal
       first and set vt to VT_DECIMAL afterwards; in the other order the assignment overwrites vt
       with wReserved. */
    DECIMAL decVal;
  };
};

/* Arguments are stored last to first: for f(1, 2, 3), rgvarg[0] is 3 and rgvarg[2] is 1. Named
   arguments come at the front, with their ids in rgdispidNamedArgs at the same index. cArgs counts
   both kinds, so cNamedArgs is at most cArgs. */
typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

/* Filled by Invoke when it returns DISP_E_EXCEPTION. The caller then owns the three BSTRs and
   frees them. If pfnDeferredFillIn is set, the caller runs it on the struct before reading the
   texts. */
typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT (*pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO;

/* Bits for the wFlags argument of Invoke, with the same values as INVOKEKIND. They can be
   combined: a caller whose syntax does not tell a method call from a property read passes 0x1 |
   0x2 = 0x3. */
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define DISPID_UNKNOWN ((DISPID)-1)
#define DISPID_VALUE ((DISPID)0)
/* The id of the new value in a property put. Such a call has cNamedArgs = 1 and this id in
   rgdispidNamedArgs[0], so the value is in rgvarg[0] and any index arguments follow it. */
#define DISPID_PROPERTYPUT ((DISPID)-3)
#define MEMBERID_NIL ((MEMBERID)-1)

/* ---- Type information ------------------------------------------------- */

typedef enum tagTYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  TKIND_MAX
} TYPEKIND;

typedef enum tagFUNCKIND {
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL,
  FUNC_NONVIRTUAL,
  FUNC_STATIC,
  FUNC_DISPATCH
} FUNCKIND;

typedef enum tagINVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;

typedef enum tagCALLCONV {
  CC_FASTCALL = 0,
  CC_CDECL = 1,
  CC_MSCPASCAL,
  /* An alias that repeats the value 2. Counting goes on from there, so CC_MACPASCAL is 3 and
     CC_STDCALL is 4. */
  CC_PASCAL = CC_MSCPASCAL,
  CC_MACPASCAL,
  CC_STDCALL,
  CC_FPFASTCALL,
  CC_SYSCALL,
  CC_MPWCDECL,
  CC_MPWPASCAL,
  CC_MAX
} CALLCONV;

typedef enum tagDESCKIND {
  DESCKIND_NONE = 0,
  DESCKIND_FUNCDESC,
  DESCKIND_VARDESC,
  DESCKIND_TYPECOMP,
  DESCKIND_IMPLICITAPPOBJ,
  DESCKIND_MAX
} DESCKIND;

typedef enum tagVARKIND { VAR_PERINSTANCE = 0, VAR_STATIC, VAR_CONST, VAR_DISPATCH } VARKIND;

/* Bits combined in TYPEATTR.wTypeFlags. A dual, automation-compatible, dispatchable interface has
   0x40 + 0x100 + 0x1000 = 0x1140, so test single bits rather than the whole word. */
#define TYPEFLAG_FAPPOBJECT 0x1
#define TYPEFLAG_FCANCREATE 0x2
#define TYPEFLAG_FLICENSED 0x4
#define TYPEFLAG_FPREDECLID 0x8
#define TYPEFLAG_FHIDDEN 0x10
#define TYPEFLAG_FCONTROL 0x20
#define TYPEFLAG_FDUAL 0x40
#define TYPEFLAG_FNONEXTENSIBLE 0x80
#define TYPEFLAG_FOLEAUTOMATION 0x100
#define TYPEFLAG_FRESTRICTED 0x200
#define TYPEFLAG_FAGGREGATABLE 0x400
#define TYPEFLAG_FREPLACEABLE 0x800
#define TYPEFLAG_FDISPATCHABLE 0x1000

#define PARAMFLAG_NONE 0x0
#define PARAMFLAG_FIN 0x1
#define PARAMFLAG_FOUT 0x2
#define PARAMFLAG_FLCID 0x4
/* Marks the parameter that scripting callers see as the result. It goes together with
   PARAMFLAG_FOUT, so an [out, retval] parameter carries 0x2 | 0x8 = 0xA. */
#define PARAMFLAG_FRETVAL 0x8
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20

#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2

/* vt decides which union member counts. For VT_PTR, lptdesc leads to the pointed-to type, so a
   BSTR* is a VT_PTR whose target has vt = VT_BSTR. An hreftype has meaning only to the ITypeInfo
   that gave it and is resolved with its GetRefTypeInfo. */
typedef struct tagTYPEDESC {
  QVX_ANON union {
    struct tagTYPEDESC* lptdesc;
    void* lpadesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
} TYPEDESC;

typedef struct tagIDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
} IDLDESC;

/* Has the same shape as IDLDESC, a pointer-sized field followed by a USHORT, so in the ELEMDESC
   union wParamFlags lies exactly over wIDLFlags. */
typedef struct tagPARAMDESC {
  void* pparamdescex;
  USHORT wParamFlags;
} PARAMDESC;

typedef struct tagELEMDESC {
  TYPEDESC tdesc;
  QVX_ANON union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
} ELEMDESC;

/* Memory handed out by ITypeInfo::GetTypeAttr, to be given back to the same object with
   ReleaseTypeAttr and not freed by the host. cFuncs, cVars and cImplTypes are the exclusive upper
   bounds for the index arguments of GetFuncDesc, GetVarDesc and GetRefTypeOfImplType. */
typedef struct tagTYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
} TYPEATTR;

/* lprgelemdescParam points at cParams entries, while the return type is kept apart in
   elemdescFunc. The block belongs to the type information and goes back through ReleaseFuncDesc. */
typedef struct tagFUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  /* A byte offset, not a slot number: with 8-byte pointers, slot 7 is at offset 56. */
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
} FUNCDESC;

/* varkind selects the union member: lpvarValue for VAR_CONST, such as the members of an enum, and
   oInst for VAR_PERINSTANCE. Check it first, because following lpvarValue for a field would treat
   an offset as a pointer. */
typedef struct tagVARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  QVX_ANON union {
    ULONG oInst;
    VARIANT* lpvarValue;
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
} VARDESC;

/* ---- GUIDs ------------------------------------------------------------ */

#ifdef __cplusplus
#define QVX_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#else
/* C has no inline variables, so each source file gets its own copy and the address of a GUID
   differs between files. Compare with IsEqualGUID, not by pointer. */
#define QVX_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  static const GUID name QVX_UNUSED = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#endif

QVX_DEFINE_GUID(GUID_NULL, 0x00000000, 0x0000, 0x0000, 0, 0, 0, 0, 0, 0, 0, 0);
/* Callers pass this for the reserved riid argument of IDispatch's GetIDsOfNames and Invoke. */
QVX_DEFINE_GUID(IID_NULL, 0x00000000, 0x0000, 0x0000, 0, 0, 0, 0, 0, 0, 0, 0);
QVX_DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
QVX_DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
QVX_DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
QVX_DEFINE_GUID(IID_ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
QVX_DEFINE_GUID(IID_ITypeLib, 0x00020402, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
QVX_DEFINE_GUID(IID_ITypeComp, 0x00020403, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
QVX_DEFINE_GUID(IID_ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
QVX_DEFINE_GUID(IID_IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
QVX_DEFINE_GUID(IID_ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
QVX_DEFINE_GUID(IID_IProvideClassInfo, 0xB196B283, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

/* The Quorvix_events type library, the IQuorvix interface and the Quorvix class. */
QVX_DEFINE_GUID(LIBID_Quorvix_events, 0x2053DE5D, 0x18FB, 0x46E9, 0xA6, 0xB3, 0xFD, 0x00, 0x30, 0x86, 0x63, 0x23);
QVX_DEFINE_GUID(IID_IQuorvix, 0xAF3B31DF, 0x193C, 0x446E, 0x85, 0x34, 0xD7, 0xAB, 0xD2, 0xA3, 0xE5, 0x7D);
/* Names the class for DllGetClassObject, whereas IID_IQuorvix names the interface asked of its
   objects through QueryInterface. Both are GUIDs, so the compiler does not notice if they are
   swapped. */
QVX_DEFINE_GUID(CLSID_Quorvix, 0xF0ACD5F0, 0x98BA, 0x4B91, 0xB5, 0x42, 0x32, 0x24, 0x46, 0x65, 0x25, 0xE6);

/* ---- Interfaces ------------------------------------------------------- */

#ifdef __cplusplus
struct IUnknown;
struct IDispatch;
struct ITypeInfo;
/* Stays an incomplete type in this header, like ITypeComp. Pointers to it can be stored and passed
   on, but its methods cannot be called through this declaration. */
struct ITypeLib;
struct ITypeComp;
struct IClassFactory;
struct ISupportErrorInfo;
struct IProvideClassInfo;
struct IErrorInfo;
struct ICreateErrorInfo;
struct IQuorvix;
#else
typedef struct ITypeInfo ITypeInfo;
typedef struct ITypeLib ITypeLib;
typedef struct ITypeComp ITypeComp;
typedef struct IClassFactory IClassFactory;
typedef struct ISupportErrorInfo ISupportErrorInfo;
typedef struct IProvideClassInfo IProvideClassInfo;
typedef struct IErrorInfo IErrorInfo;
typedef struct ICreateErrorInfo ICreateErrorInfo;
typedef struct IQuorvix IQuorvix;
#endif

/* The first three entries of every vtable. */
#define QVX_IUNKNOWN_METHODS(T)                                          \
  HRESULT (*QueryInterface)(T * This, REFIID riid, void** ppvObject); \
  ULONG (*AddRef)(T * This);                                          \
  ULONG (*Release)(T * This);

/* Slots 3 to 6, directly after the IUnknown methods. T gives This the type of the final interface,
   so C hosts call inherited methods without a cast. The text ends in a semicolon, which is why its
   uses have none. */
#define QVX_IDISPATCH_METHODS(T)                                                                  \
  HRESULT (*GetTypeInfoCount)(T * This, UINT * pctinfo);                                       \
  HRESULT (*GetTypeInfo)(T * This, UINT iTInfo, LCID lcid, ITypeInfo * *ppTInfo);              \
  HRESULT (*GetIDsOfNames)(T * This, REFIID riid, LPOLESTR * rgszNames, UINT cNames, LCID lcid, \
                           DISPID * rgDispId);                                                 \
  HRESULT (*Invoke)(T * This, DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,        \
                    DISPPARAMS * pDispParams, VARIANT * pVarResult, EXCEPINFO * pExcepInfo,    \
                    UINT * puArgErr);

/* In this and the following vtables the order of the entries is the binary contract. Inserting,
   removing or reordering one makes hosts that are already built call the wrong method, and the C++
   class further down must change in step. */
typedef struct IUnknownVtbl {
  QVX_IUNKNOWN_METHODS(IUnknown)
} IUnknownVtbl;

typedef struct IDispatchVtbl {
  QVX_IUNKNOWN_METHODS(IDispatch)
  QVX_IDISPATCH_METHODS(IDispatch)
} IDispatchVtbl;

typedef struct ITypeInfoVtbl {
  QVX_IUNKNOWN_METHODS(ITypeInfo)
  HRESULT (*GetTypeAttr)(ITypeInfo* This, TYPEATTR** ppTypeAttr);
  HRESULT (*GetTypeComp)(ITypeInfo* This, ITypeComp** ppTComp);
  HRESULT (*GetFuncDesc)(ITypeInfo* This, UINT index, FUNCDESC** ppFuncDesc);
  HRESULT (*GetVarDesc)(ITypeInfo* This, UINT index, VARDESC** ppVarDesc);
  /* The first name returned is that of the member itself, followed by its parameter names.
     cMaxNames limits what is written and *pcNames tells how many arrived; the caller frees those
     BSTRs. */
  HRESULT (*GetNames)(ITypeInfo* This, MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames);
  HRESULT (*GetRefTypeOfImplType)(ITypeInfo* This, UINT index, HREFTYPE* pRefType);
  HRESULT (*GetImplTypeFlags)(ITypeInfo* This, UINT index, INT* pImplTypeFlags);
  HRESULT (*GetIDsOfNames)(ITypeInfo* This, LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId);
  HRESULT (*Invoke)(ITypeInfo* This, PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);
  HRESULT (*GetDocumentation)(ITypeInfo* This, MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                              DWORD* pdwHelpContext, BSTR* pBstrHelpFile);
  HRESULT (*GetDllEntry)(ITypeInfo* This, MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                         BSTR* pBstrName, WORD* pwOrdinal);
  HRESULT (*GetRefTypeInfo)(ITypeInfo* This, HREFTYPE hRefType, ITypeInfo** ppTInfo);
  HRESULT (*AddressOfMember)(ITypeInfo* This, MEMBERID memid, INVOKEKIND invKind, PVOID* ppv);
  HRESULT (*CreateInstance)(ITypeInfo* This, IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj);
  HRESULT (*GetMops)(ITypeInfo* This, MEMBERID memid, BSTR* pBstrMops);
  HRESULT (*GetContainingTypeLib)(ITypeInfo* This, ITypeLib** ppTLib, UINT* pIndex);
  /* The three release methods return void and undo GetTypeAttr, GetFuncDesc and GetVarDesc. Call
     them before the last Release of the ITypeInfo, which must still be alive to take its memory
     back. */
  void (*ReleaseTypeAttr)(ITypeInfo* This, TYPEATTR* pTypeAttr);
  void (*ReleaseFuncDesc)(ITypeInfo* This, FUNCDESC* pFuncDesc);
  void (*ReleaseVarDesc)(ITypeInfo* This, VARDESC* pVarDesc);
} ITypeInfoVtbl;

typedef struct IClassFactoryVtbl {
  QVX_IUNKNOWN_METHODS(IClassFactory)
  HRESULT (*CreateInstance)(IClassFactory* This, IUnknown* pUnkOuter, REFIID riid, void** ppvObject);
  /* TRUE adds a lock that keeps the server loaded and FALSE takes one away, so calls have to be
     balanced. */
  HRESULT (*LockServer)(IClassFactory* This, BOOL fLock);
} IClassFactoryVtbl;

typedef struct ISupportErrorInfoVtbl {
  QVX_IUNKNOWN_METHODS(ISupportErrorInfo)
  HRESULT (*InterfaceSupportsErrorInfo)(ISupportErrorInfo* This, REFIID riid);
} ISupportErrorInfoVtbl;

typedef struct IProvideClassInfoVtbl {
  QVX_IUNKNOWN_METHODS(IProvideClassInfo)
  HRESULT (*GetClassInfo)(IProvideClassInfo* This, ITypeInfo** ppTI);
} IProvideClassInfoVtbl;

typedef struct IErrorInfoVtbl {
  QVX_IUNKNOWN_METHODS(IErrorInfo)
  HRESULT (*GetGUID)(IErrorInfo* This, GUID* pGUID);
  HRESULT (*GetSource)(IErrorInfo* This, BSTR* pBstrSource);
  HRESULT (*GetDescription)(IErrorInfo* This, BSTR* pBstrDescription);
  HRESULT (*GetHelpFile)(IErrorInfo* This, BSTR* pBstrHelpFile);
  HRESULT (*GetHelpContext)(IErrorInfo* This, DWORD* pdwHelpContext);
} IErrorInfoVtbl;

/* The writing side of an error object. After the setters, ask it for IID_IErrorInfo through
   QueryInterface and pass that pointer to SetErrorInfo, which takes the reading interface. */
typedef struct ICreateErrorInfoVtbl {
  QVX_IUNKNOWN_METHODS(ICreateErrorInfo)
  HRESULT (*SetGUID)(ICreateErrorInfo* This, REFGUID rguid);
  HRESULT (*SetSource)(ICreateErrorInfo* This, LPOLESTR szSource);
  HRESULT (*SetDescription)(ICreateErrorInfo* This, LPOLESTR szDescription);
  HRESULT (*SetHelpFile)(ICreateErrorInfo* This, LPOLESTR szHelpFile);
  HRESULT (*SetHelpContext)(ICreateErrorInfo* This, DWORD dwHelpContext);
} ICreateErrorInfoVtbl;

/* IQuorvix: IUnknown, IDispatch, then its twelve members in this order.
 * Every "in" string is a BSTR by value; Value is the [out, retval] BSTR. */
typedef struct IQuorvixVtbl {
  /* These two macros take slots 0 to 6, so Execute is slot 7 and CompileScript slot 18: 19
     entries, or 152 bytes with 8-byte pointers. */
  QVX_IUNKNOWN_METHODS(IQuorvix)
  QVX_IDISPATCH_METHODS(IQuorvix)
  HRESULT (*Execute)(IQuorvix* This, BSTR aLoadScript, BSTR aOutputScript, BSTR aContent, BSTR aParams,
                     BSTR* Value);
  HRESULT (*LoadFromBinaryFile)(IQuorvix* This, BSTR aFileName, BSTR* Value);
  HRESULT (*SaveToBinaryFile)(IQuorvix* This, BSTR aStr, BSTR aFileName);
  HRESULT (*TesteScript)(IQuorvix* This, BSTR aContent, BSTR* Value);
  HRESULT (*get_MappingXsdFileName)(IQuorvix* This, BSTR* Value);
  /* By COM rules an incoming BSTR stays the caller's, who frees it after the call, while a BSTR
     returned through a BSTR* passes to the caller to free. The same holds for the other put_ and
     get_ pairs. */
  HRESULT (*put_MappingXsdFileName)(IQuorvix* This, BSTR Value);
  HRESULT (*get_PathScript)(IQuorvix* This, BSTR* Value);
  HRESULT (*put_PathScript)(IQuorvix* This, BSTR Value);
  HRESULT (*get_PathXsd)(IQuorvix* This, BSTR* Value);
  HRESULT (*put_PathXsd)(IQuorvix* This, BSTR Value);
  HRESULT (*ExecuteCompiled)(IQuorvix* This, BSTR aCompiledScript, BSTR aInput, BSTR aParams, BSTR* Value);
  HRESULT (*CompileScript)(IQuorvix* This, BSTR aScript, BSTR* Value);
} IQuorvixVtbl;

#ifdef __cplusplus

/* There is no virtual destructor on purpose of layout: it would add vtable entries that
   IUnknownVtbl lacks and shift the methods of derived interfaces. Objects end through Release, so
   do not delete an interface pointer. */
struct IUnknown {
  /* On success the returned pointer already carries a reference, which the caller gives up with
     Release. */
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

/* Single inheritance appends these methods to the vtable of IUnknown and keeps one vtable pointer
   at offset 0, which is what makes the class match IDispatchVtbl. */
struct IDispatch : public IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

struct ITypeInfo : public IUnknown {
  virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
  virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
  virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  virtual HRESULT Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                   BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                              WORD* pwOrdinal) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) = 0;
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) = 0;
  virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};

struct IClassFactory : public IUnknown {
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;
};

struct ISupportErrorInfo : public IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

struct IProvideClassInfo : public IUnknown {
  virtual HRESULT GetClassInfo(ITypeInfo** ppTI) = 0;
};

struct IErrorInfo : public IUnknown {
  virtual HRESULT GetGUID(GUID* pGUID) = 0;
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

struct ICreateErrorInfo : public IUnknown {
  virtual HRESULT SetGUID(REFGUID rguid) = 0;
  virtual HRESULT SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;
};

/* The declaration order has to follow IQuorvixVtbl entry by entry. The compiler does not compare
   the two, so a mismatch shows up only as a wrong call at run time. */
struct IQuorvix : public IDispatch {
  virtual HRESULT Execute(BSTR aLoadScript, BSTR aOutputScript, BSTR aContent, BSTR aParams, BSTR* Value) = 0;
  virtual HRESULT LoadFromBinaryFile(BSTR aFileName, BSTR* Value) = 0;
  virtual HRESULT SaveToBinaryFile(BSTR aStr, BSTR aFileName) = 0;
  virtual HRESULT TesteScript(BSTR aContent, BSTR* Value) = 0;
  virtual HRESULT get_MappingXsdFileName(BSTR* Value) = 0;
  virtual HRESULT put_MappingXsdFileName(BSTR Value) = 0;
  virtual HRESULT get_PathScript(BSTR* Value) = 0;
  virtual HRESULT put_PathScript(BSTR Value) = 0;
  virtual HRESULT get_PathXsd(BSTR* Value) = 0;
  virtual HRESULT put_PathXsd(BSTR Value) = 0;
  virtual HRESULT ExecuteCompiled(BSTR aCompiledScript, BSTR aInput, BSTR aParams, BSTR* Value) = 0;
  virtual HRESULT CompileScript(BSTR aScript, BSTR* Value) = 0;
};

/* The byte loop is reached only when the three integers match. IID_IDispatch and IID_ITypeInfo
   already differ in Data1 (0x00020400 and 0x00020401); IID_NULL and IID_IUnknown agree up to Data4
   and part at its first byte, 0 against 0xC0. */
inline bool operator==(const GUID& a, const GUID& b) noexcept {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) noexcept { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) noexcept { return a == b; }

#else /* C */

/* Shows just the start of an object; the implementation's own data may follow. C hosts therefore
   work through pointers and must not copy such a struct or rely on its sizeof. */
struct IUnknown { const IUnknownVtbl* lpVtbl; };
struct IDispatch { const IDispatchVtbl* lpVtbl; };
struct ITypeInfo { const ITypeInfoVtbl* lpVtbl; };
struct IClassFactory { const IClassFactoryVtbl* lpVtbl; };
struct ISupportErrorInfo { const ISupportErrorInfoVtbl* lpVtbl; };
struct IProvideClassInfo { const IProvideClassInfoVtbl* lpVtbl; };
struct IErrorInfo { const IErrorInfoVtbl* lpVtbl; };
struct ICreateErrorInfo { const ICreateErrorInfoVtbl* lpVtbl; };
struct IQuorvix { const IQuorvixVtbl* lpVtbl; };

/* Takes pointers, as REFGUID is one in C, and does not check them for null. The result is 1 for
   equal, the reverse of memcmp. */
static inline int IsEqualGUID(REFGUID a, REFGUID b) {
  int i;
  if (a->Data1 != b->Data1 || a->Data2 != b->Data2 || a->Data3 != b->Data3) return 0;
  for (i = 0; i < 8; ++i)
    if (a->Data4[i] != b->Data4[i]) return 0;
  return 1;
}

#endif

#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

/* ---- Exported functions ---------------------------------------------- */

/* In-process server entry points of the module. */
QVX_STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) QVX_NOEXCEPT;
/* S_OK means the module may be unloaded and S_FALSE that it is still in use. Both pass SUCCEEDED,
   so compare with S_OK. */
QVX_STDAPI DllCanUnloadNow(void) QVX_NOEXCEPT;
QVX_STDAPI DllRegisterServer(void) QVX_NOEXCEPT;
QVX_STDAPI DllUnregisterServer(void) QVX_NOEXCEPT;

/* BSTRs. A NULL BSTR reads as the empty string everywhere. */
QVX_STDAPI_(BSTR) SysAllocString(const OLECHAR* psz) QVX_NOEXCEPT;
/* ui counts UTF-16 units without the terminator and may span embedded nulls, which SysAllocString
   would stop at. */
QVX_STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui) QVX_NOEXCEPT;
/* len counts bytes, not units: the text u"abc" needs 6 here but 3 in SysAllocStringLen. */
QVX_STDAPI_(BSTR) SysAllocStringByteLen(const char* psz, UINT len) QVX_NOEXCEPT;
/* Returns a nonzero INT on success and 0 on failure, so SUCCEEDED would accept a failure. *pbstr
   must hold a valid BSTR or NULL, since the old string is replaced. */
QVX_STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz) QVX_NOEXCEPT;
QVX_STDAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) QVX_NOEXCEPT;
/* The allocation begins before the address a BSTR holds, so free() must not be used on it. */
QVX_STDAPI_(void) SysFreeString(BSTR bstrString) QVX_NOEXCEPT;
QVX_STDAPI_(UINT) SysStringLen(BSTR pbstr) QVX_NOEXCEPT;
/* Twice SysStringLen for ordinary text. Both come from the stored length, so embedded nulls are
   counted. */
QVX_STDAPI_(UINT) SysStringByteLen(BSTR bstr) QVX_NOEXCEPT;

/* VARIANTs. VariantChangeType converts EMPTY, NULL, I1, I2, I4, I8, UI1, UI2,
 * UI4, UI8, INT, UINT, R4, R8, CY, DATE, BOOL and BSTR sources (and their
 * BYREF forms) to EMPTY, NULL, I2, I4, UI1, BOOL, R8 and BSTR. Numbers are
 * written and read with the system's settings (decimal comma, dd/mm/yyyy). */
QVX_STDAPI_(void) VariantInit(VARIANTARG* pvarg) QVX_NOEXCEPT;
/* Reads vt to decide what to release, so the variant must have been through VariantInit or hold a
   valid value; stack garbage could make it free a random pointer. */
QVX_STDAPI VariantClear(VARIANTARG* pvarg) QVX_NOEXCEPT;
/* The destination's old content is released first, so it too must be initialised. */
QVX_STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) QVX_NOEXCEPT;
QVX_STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) QVX_NOEXCEPT;

/* Error information of the calling thread. GetErrorInfo hands the current
 * object over (S_FALSE and NULL when there is none) and clears it. */
QVX_STDAPI SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) QVX_NOEXCEPT;
/* The caller owns the returned reference and must release it. As the call also clears the slot, a
   second one in a row finds nothing. */
QVX_STDAPI GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) QVX_NOEXCEPT;
QVX_STDAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo) QVX_NOEXCEPT;

/* Creates an object of a class named by its ProgID ("Quorvix_events.Quorvix")
 * or its CLSID in braces: a class built into the process (such as the XML DOM
 * document, "Msxml2.DOMDocument.6.0", once the script plug-in registered it)
 * first, else one registered in the registry file ($QUORVIX_REGISTRY, else
 * $XDG_CONFIG_HOME/quorvix/registry.ini, else ~/.config/quorvix/registry.ini). REGDB_E_CLASSNOTREG when the class is not
 * registered; CLASS_E_CLASSNOTAVAILABLE when its module lacks the class;
 * failures to load the module come with error information. */
QVX_STDAPI QvxCreateInstance(const OLECHAR* progIdOrClsid, const GUID* iid, void** out) QVX_NOEXCEPT;

#endif /* QUORVIX_AUTOMATION_H */
