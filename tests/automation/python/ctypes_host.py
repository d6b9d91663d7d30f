#!/usr/bin/env python3
"""A host in Python (standard ctypes only): registers the module into a
temporary registry file, creates the object through QvxCreateInstance by
ProgID and by CLSID, sets the properties, runs Execute and CompileScript +
ExecuteCompiled, reads the error info of a failure, and unregisters.

    ctypes_host.py LIBRARY SCRATCH_DIR      exit status 0 when all pass
"""
import ctypes
import os
import shutil
import sys
import unittest

LIB_PATH = None
SCRATCH = None

S_OK = 0
S_FALSE = 1
E_UNEXPECTED = 0x8000FFFF - (1 << 32)
REGDB_E_CLASSNOTREG = 0x80040154 - (1 << 32)

HRESULT = ctypes.c_int32
BSTR = ctypes.c_void_p


class GUID(ctypes.Structure):
    _fields_ = [("Data1", ctypes.c_uint32), ("Data2", ctypes.c_uint16), ("Data3", ctypes.c_uint16),
                ("Data4", ctypes.c_uint8 * 8)]

    @classmethod
    def parse(cls, text):
        h = text.strip("{}").replace("-", "")
        g = cls()
        g.Data1 = int(h[0:8], 16)
        g.Data2 = int(h[8:12], 16)
        g.Data3 = int(h[12:16], 16)
        for i in range(8):
            g.Data4[i] = int(h[16 + 2 * i:18 + 2 * i], 16)
        return g

    def __eq__(self, other):
        return bytes(self) == bytes(other)


CLSID_TEXT = "{F0ACD5F0-98BA-4B91-B542-3224466525E6}"
IID_IQUORVIX = GUID.parse("{AF3B31DF-193C-446E-8534-D7ABD2A3E57D}")
LIBID_TEXT = "{2053DE5D-18FB-46E9-A6B3-FD0030866323}"

# IQuorvix vtable slots: IUnknown (0-2), IDispatch (3-6), then the members.
RELEASE = 2
EXECUTE, LOAD_FILE, SAVE_FILE, TESTE, GET_MAP, PUT_MAP, GET_SCRIPT, PUT_SCRIPT, GET_XSD, PUT_XSD, \
    EXECUTE_COMPILED, COMPILE = range(7, 19)


class Module:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        L = self.lib
        L.SysAllocStringLen.restype = BSTR
        L.SysAllocStringLen.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        L.SysStringLen.restype = ctypes.c_uint32
        L.SysStringLen.argtypes = [BSTR]
        L.SysFreeString.restype = None
        L.SysFreeString.argtypes = [BSTR]
        L.QvxCreateInstance.restype = HRESULT
        L.QvxCreateInstance.argtypes = [ctypes.c_void_p, ctypes.POINTER(GUID), ctypes.POINTER(ctypes.c_void_p)]
        L.DllRegisterServer.restype = HRESULT
        L.DllUnregisterServer.restype = HRESULT
        L.DllCanUnloadNow.restype = HRESULT
        L.GetErrorInfo.restype = HRESULT
        L.GetErrorInfo.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_void_p)]

    def bstr(self, text):
        if text is None:
            return None
        data = text.encode("utf-16-le")
        buf = ctypes.create_string_buffer(data, len(data) + 2)
        return self.lib.SysAllocStringLen(buf, len(data) // 2)

    def units(self, b):
        if not b:
            return b""
        return ctypes.string_at(b, 2 * self.lib.SysStringLen(b))

    def text(self, b):
        return self.units(b).decode("utf-16-le")

    def free(self, b):
        self.lib.SysFreeString(b)

    def create(self, name):
        wide = ctypes.create_string_buffer((name + "\0").encode("utf-16-le"))
        out = ctypes.c_void_p()
        hr = self.lib.QvxCreateInstance(wide, ctypes.byref(IID_IQUORVIX), ctypes.byref(out))
        return hr, out.value

    def error_info(self):
        """(guid, source, description) of the thread's error info."""
        info = ctypes.c_void_p()
        if self.lib.GetErrorInfo(0, ctypes.byref(info)) != S_OK or not info.value:
            return None
        vt = ctypes.cast(ctypes.cast(info.value, ctypes.POINTER(ctypes.c_void_p))[0],
                         ctypes.POINTER(ctypes.c_void_p))
        get_guid = ctypes.CFUNCTYPE(HRESULT, ctypes.c_void_p, ctypes.POINTER(GUID))(vt[3])
        get_str = [ctypes.CFUNCTYPE(HRESULT, ctypes.c_void_p, ctypes.POINTER(BSTR))(vt[i]) for i in (4, 5)]
        release = ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p)(vt[2])
        g = GUID()
        get_guid(info.value, ctypes.byref(g))
        texts = []
        for f in get_str:
            b = BSTR()
            f(info.value, ctypes.byref(b))
            texts.append(self.text(b.value))
            self.free(b.value)
        release(info.value)
        return g, texts[0], texts[1]


class Quorvix:
    """Calls IQuorvix members through the object's vtable."""

    def __init__(self, module, ptr):
        self.m = module
        self.ptr = ptr
        self.vt = ctypes.cast(ctypes.cast(ptr, ctypes.POINTER(ctypes.c_void_p))[0], ctypes.POINTER(ctypes.c_void_p))

    def _fn(self, slot, nbstr, retval):
        args = [ctypes.c_void_p] + [BSTR] * nbstr + ([ctypes.POINTER(BSTR)] if retval else [])
        return ctypes.CFUNCTYPE(HRESULT, *args)(self.vt[slot])

    def call(self, slot, *texts, retval=True, raw=None):
        """Returns (hr, text of Value); raw BSTRs may replace the texts."""
        ins = raw if raw is not None else [self.m.bstr(t) for t in texts]
        out = BSTR(12345)  # must be reset to NULL by the member
        fn = self._fn(slot, len(ins), retval)
        hr = fn(self.ptr, *ins, ctypes.byref(out)) if retval else fn(self.ptr, *ins)
        if raw is None:
            for b in ins:
                self.m.free(b)
        if not retval:
            return hr, None
        value = out.value
        return hr, value

    def text_call(self, slot, *texts):
        hr, value = self.call(slot, *texts)
        t = self.m.text(value) if value else None
        if value:
            self.m.free(value)
        return hr, t

    def release(self):
        return ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p)(self.vt[RELEASE])(self.ptr)


class PythonHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        os.makedirs(os.path.join(SCRATCH, "scripts"))
        os.makedirs(os.path.join(SCRATCH, "xsd"))
        cls.registry = os.path.join(SCRATCH, "registry.ini")
        os.environ["QUORVIX_REGISTRY"] = cls.registry
        with open(os.path.join(SCRATCH, "scripts", "echo.txt"), "wb") as f:
            f.write(b"begin Output := '[' + Input + ']'; end.")
        cls.m = Module(LIB_PATH)

    def test_1_register_create_use_unregister(self):
        m = self.m
        self.assertEqual(m.create("Quorvix_events.Quorvix")[0], REGDB_E_CLASSNOTREG)
        self.assertEqual(m.lib.DllRegisterServer(), S_OK)
        with open(self.registry, encoding="utf-8", errors="replace") as f:
            reg = f.read()
        for needle in ("CLSID\\" + CLSID_TEXT, "InprocServer32", "Neutral", "Quorvix_events.Quorvix", LIBID_TEXT,
                       os.path.realpath(LIB_PATH)):
            self.assertIn(needle, reg)

        for name in ("Quorvix_events.Quorvix", CLSID_TEXT):
            hr, ptr = m.create(name)
            self.assertEqual(hr, S_OK, name)
            q = Quorvix(m, ptr)
            self.assertEqual(q.call(PUT_SCRIPT, os.path.join(SCRATCH, "scripts"), retval=False)[0], S_OK)
            self.assertEqual(q.call(PUT_XSD, os.path.join(SCRATCH, "xsd"), retval=False)[0], S_OK)
            self.assertEqual(q.text_call(GET_XSD), (S_OK, os.path.join(SCRATCH, "xsd")))
            self.assertEqual(q.text_call(EXECUTE, "echo", "echo", "ol\u00e1", ""), (S_OK, "[ol\u00e1]"))

            # Failure: E_UNEXPECTED, NULL Value, error info.
            hr, value = q.call(EXECUTE, "absent", "echo", "", "")
            self.assertEqual(hr, E_UNEXPECTED)
            self.assertIsNone(value)
            guid, source, description = m.error_info()
            self.assertEqual(guid, IID_IQUORVIX)
            self.assertEqual(source, "Quorvix_events.Quorvix")
            self.assertEqual(description, "Arquivo de script n\u00e3o encontrado: absent")

            # Images of both parities through CompileScript + ExecuteCompiled.
            seen = set()
            for pad in range(64):
                if len(seen) == 2:
                    break
                hr, packed = q.call(COMPILE, "begin Output := Input + '%s'; end." % ("y" * pad))
                self.assertEqual(hr, S_OK)
                units = m.units(packed)
                length = int.from_bytes(units[8:12], "little")  # the image header's total length
                self.assertEqual(len(units) // 2, (length + 1) // 2)
                if length % 2 in seen:
                    m.free(packed)
                    continue
                seen.add(length % 2)
                if length % 2:
                    self.assertEqual(units[length], 0)
                hr, out = q.call(EXECUTE_COMPILED, raw=[packed, m.bstr("in"), None])
                self.assertEqual(hr, S_OK)
                self.assertEqual(m.text(out), "in" + "y" * pad)
                m.free(out)
                m.free(packed)
            self.assertEqual(seen, {0, 1})
            self.assertEqual(q.text_call(TESTE, "x"), (S_OK, None))
            self.assertEqual(q.release(), 0)

        self.assertEqual(m.lib.DllCanUnloadNow(), S_OK)
        self.assertEqual(m.lib.DllUnregisterServer(), S_OK)
        # Nothing else was registered: neither the file nor a lock file stays behind.
        self.assertEqual(sorted(os.listdir(SCRATCH)), ["scripts", "xsd"])
        self.assertEqual(m.create("Quorvix_events.Quorvix")[0], REGDB_E_CLASSNOTREG)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write("usage: ctypes_host.py LIBRARY SCRATCH_DIR\n")
        sys.exit(2)
    LIB_PATH = os.path.abspath(sys.argv[1])
    SCRATCH = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]], verbosity=2)
