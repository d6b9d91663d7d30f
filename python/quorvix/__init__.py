"""The Quorvix automation object from Python, over ctypes.

    from quorvix import Quorvix, QuorvixError
    q = Quorvix(path_script="scripts", path_xsd="schemas", mapping="mapping.ini")
    xml = q.execute("carrega_rps", "gera_lote", tx2_text, params={"Cidade": "X"})

The library is QUORVIX_LIBRARY when set, else libquorvix_events.so.1 from the
system's library path, else one built in this source tree (build*/src/automation).
"""
import ctypes
import glob
import os
import threading

__all__ = ["Quorvix", "QuorvixError", "load_library"]
__version__ = "1.0.0"

_HRESULT = ctypes.c_int32
_BSTR = ctypes.c_void_p
_SONAME = "libquorvix_events.so.1"


class _GUID(ctypes.Structure):
    _fields_ = [("Data1", ctypes.c_uint32), ("Data2", ctypes.c_uint16), ("Data3", ctypes.c_uint16),
                ("Data4", ctypes.c_uint8 * 8)]

    @classmethod
    def parse(cls, text):
        h = text.strip("{}").replace("-", "")
        g = cls(int(h[0:8], 16), int(h[8:12], 16), int(h[12:16], 16))
        for i in range(8):
            g.Data4[i] = int(h[16 + 2 * i:18 + 2 * i], 16)
        return g


_CLSID_QUORVIX = _GUID.parse("{F0ACD5F0-98BA-4B91-B542-3224466525E6}")
_IID_IQUORVIX = _GUID.parse("{AF3B31DF-193C-446E-8534-D7ABD2A3E57D}")
_IID_ICLASSFACTORY = _GUID.parse("{00000001-0000-0000-C000-000000000046}")

# Slots of IQuorvix: IUnknown 0-2, IDispatch 3-6, then the members in order.
_RELEASE = 2
(_EXECUTE, _LOAD_FILE, _SAVE_FILE, _TESTE, _GET_MAPPING, _PUT_MAPPING, _GET_SCRIPT, _PUT_SCRIPT, _GET_XSD,
 _PUT_XSD, _EXECUTE_COMPILED, _COMPILE) = range(7, 19)
_FACTORY_CREATE = 3


class QuorvixError(Exception):
    """A failed call: the error information's description (the server's
    message), the HRESULT and the error's source."""

    def __init__(self, description, hresult, source=""):
        super().__init__(description)
        self.description = description
        self.hresult = hresult
        self.source = source


def _candidates():
    env = os.environ.get("QUORVIX_LIBRARY")
    if env:
        return [env]
    found = [_SONAME]
    tree = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    found += sorted(glob.glob(os.path.join(tree, "build*", "src", "automation", _SONAME)))
    return found


_lock = threading.Lock()
_library = None


def load_library(path=None):
    """The loaded library (loaded once per process); path overrides the search."""
    global _library
    with _lock:
        if _library is not None and path is None:
            return _library
        errors = []
        for candidate in ([path] if path else _candidates()):
            try:
                lib = ctypes.CDLL(candidate)
                break
            except OSError as e:
                errors.append(str(e))
        else:
            raise QuorvixError("The Quorvix library was not found (set QUORVIX_LIBRARY): " + "; ".join(errors),
                               0)
        lib.SysAllocStringLen.restype = _BSTR
        lib.SysAllocStringLen.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        lib.SysStringLen.restype = ctypes.c_uint32
        lib.SysStringLen.argtypes = [_BSTR]
        lib.SysFreeString.restype = None
        lib.SysFreeString.argtypes = [_BSTR]
        lib.GetErrorInfo.restype = _HRESULT
        lib.GetErrorInfo.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_void_p)]
        lib.DllGetClassObject.restype = _HRESULT
        lib.DllGetClassObject.argtypes = [ctypes.POINTER(_GUID), ctypes.POINTER(_GUID),
                                          ctypes.POINTER(ctypes.c_void_p)]
        if path is None:
            _library = lib
        return lib


def _vtable(ptr):
    return ctypes.cast(ctypes.cast(ptr, ctypes.POINTER(ctypes.c_void_p))[0], ctypes.POINTER(ctypes.c_void_p))


def _release(ptr):
    ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p)(_vtable(ptr)[_RELEASE])(ptr)


class _Strings:
    """BSTRs made for one call, freed when it ends."""

    def __init__(self, lib):
        self.lib = lib
        self.made = []

    def units(self, data):
        """A BSTR holding data (bytes of UTF-16 units)."""
        if len(data) % 2:
            data += b"\0"
        buf = ctypes.create_string_buffer(data, len(data) + 2)
        b = self.lib.SysAllocStringLen(buf, len(data) // 2)
        if not b:
            raise MemoryError("SysAllocStringLen")
        self.made.append(b)
        return b

    def text(self, value):
        return None if value is None else self.units(value.encode("utf-16-le", "surrogatepass"))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for b in self.made:
            self.lib.SysFreeString(b)


def _params_text(params):
    if params is None:
        return ""
    if isinstance(params, str):
        return params
    return "".join("%s=%s\r\n" % (name, value) for name, value in params.items())


class Quorvix:
    """One automation object. Use it from one thread at a time (calls on one
    object are serialised); many objects may run on many threads."""

    def __init__(self, path_script=None, path_xsd=None, mapping=None, library=None):
        self._lib = load_library(library)
        self._call_lock = threading.Lock()
        self._ptr = None
        factory = ctypes.c_void_p()
        hr = self._lib.DllGetClassObject(ctypes.byref(_CLSID_QUORVIX), ctypes.byref(_IID_ICLASSFACTORY),
                                         ctypes.byref(factory))
        self._check(hr, "DllGetClassObject")
        try:
            create = ctypes.CFUNCTYPE(_HRESULT, ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(_GUID),
                                      ctypes.POINTER(ctypes.c_void_p))(_vtable(factory.value)[_FACTORY_CREATE])
            obj = ctypes.c_void_p()
            self._check(create(factory.value, None, ctypes.byref(_IID_IQUORVIX), ctypes.byref(obj)), "CreateInstance")
            self._ptr = obj.value
        finally:
            _release(factory.value)
        self._vt = _vtable(self._ptr)
        if path_script is not None:
            self.path_script = path_script
        if path_xsd is not None:
            self.path_xsd = path_xsd
        if mapping is not None:
            self.mapping = mapping

    # ---- calls ---------------------------------------------------------------

    def _check(self, hr, what):
        if hr >= 0:
            return
        description, source = "", ""
        info = ctypes.c_void_p()
        if self._lib.GetErrorInfo(0, ctypes.byref(info)) == 0 and info.value:
            vt = _vtable(info.value)
            get = [ctypes.CFUNCTYPE(_HRESULT, ctypes.c_void_p, ctypes.POINTER(_BSTR))(vt[i]) for i in (4, 5)]
            texts = []
            for f in get:
                b = _BSTR()
                f(info.value, ctypes.byref(b))
                texts.append(self._text(b.value))
                self._lib.SysFreeString(b.value)
            source, description = texts
            _release(info.value)
        raise QuorvixError(description or "%s failed with 0x%08X" % (what, hr & 0xFFFFFFFF), hr, source)

    def _units(self, b):
        return ctypes.string_at(b, 2 * self._lib.SysStringLen(b)) if b else b""

    def _text(self, b):
        return self._units(b).decode("utf-16-le", "surrogatepass")

    def _call(self, slot, what, args, result=True):
        """Calls member slot with BSTR arguments; the result's UTF-16 bytes."""
        if self._ptr is None:
            raise QuorvixError("The object is closed", 0)
        with self._call_lock:
            types = [ctypes.c_void_p] + [_BSTR] * len(args) + ([ctypes.POINTER(_BSTR)] if result else [])
            fn = ctypes.CFUNCTYPE(_HRESULT, *types)(self._vt[slot])
            out = _BSTR()
            hr = fn(self._ptr, *args, ctypes.byref(out)) if result else fn(self._ptr, *args)
            try:
                self._check(hr, what)
                return self._units(out.value) if result else None
            finally:
                if out.value:
                    self._lib.SysFreeString(out.value)

    def _get(self, slot, what):
        return self._call(slot, what, []).decode("utf-16-le", "surrogatepass")

    def _put(self, slot, what, value):
        with _Strings(self._lib) as s:
            self._call(slot, what, [s.text(value)], result=False)

    path_script = property(lambda self: self._get(_GET_SCRIPT, "PathScript"),
                           lambda self, v: self._put(_PUT_SCRIPT, "PathScript", v))
    path_xsd = property(lambda self: self._get(_GET_XSD, "PathXsd"),
                        lambda self, v: self._put(_PUT_XSD, "PathXsd", v))
    mapping = property(lambda self: self._get(_GET_MAPPING, "MappingXsdFileName"),
                       lambda self, v: self._put(_PUT_MAPPING, "MappingXsdFileName", v))

    def execute(self, load, output, content="", params=None):
        """Runs the load script and the output script of path_script over
        content; returns Output."""
        with _Strings(self._lib) as s:
            args = [s.text(load), s.text(output), s.text(content), s.text(_params_text(params))]
            return self._call(_EXECUTE, "Execute", args).decode("utf-16-le", "surrogatepass")

    def compile(self, source):
        """The compiled image of a script source, as bytes."""
        with _Strings(self._lib) as s:
            units = self._call(_COMPILE, "CompileScript", [s.text(source)])
        # Two image bytes a unit; the header's total length drops the padding of an odd image.
        if len(units) >= 12:
            length = int.from_bytes(units[8:12], "little")
            if len(units) - 1 <= length <= len(units):
                return units[:length]
        return units

    def execute_compiled(self, image, content="", params=None):
        """Runs a compiled image (bytes from compile) over content; returns Output."""
        with _Strings(self._lib) as s:
            args = [s.units(bytes(image)), s.text(content), s.text(_params_text(params))]
            return self._call(_EXECUTE_COMPILED, "ExecuteCompiled", args).decode("utf-16-le", "surrogatepass")

    # ---- life ----------------------------------------------------------------

    def close(self):
        with self._call_lock:
            if self._ptr is not None:
                _release(self._ptr)
                self._ptr = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        if getattr(self, "_ptr", None) is not None:
            self.close()
