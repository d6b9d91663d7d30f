"""The Python package over the built library (QUORVIX_LIBRARY): properties,
Execute from a script folder, images, parameters, errors, threads."""
import os
import shutil
import tempfile
import threading
import unittest

from quorvix import Quorvix, QuorvixError

ECHO = b"begin Output := '[' + Input + ']'; end."
# Parameters reach the script as the host's parameter lines.
PARAMS = b"begin Output := Params.Values['Cidade'] + '/' + Params.Values['Metodo']; end."


class QuorvixPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        base = os.environ.get("QUORVIX_TEST_TMP") or tempfile.gettempdir()
        os.makedirs(base, exist_ok=True)
        cls.dir = tempfile.mkdtemp(prefix="python_package_", dir=base)
        cls.scripts = os.path.join(cls.dir, "scripts")
        cls.xsd = os.path.join(cls.dir, "xsd")
        os.makedirs(cls.scripts)
        os.makedirs(cls.xsd)
        with open(os.path.join(cls.scripts, "echo.txt"), "wb") as f:
            f.write(ECHO)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_properties_round_trip(self):
        q = Quorvix(path_script=self.scripts, path_xsd="/x/xsd", mapping="/x/map\u00e7.ini")
        self.assertEqual((q.path_script, q.path_xsd, q.mapping), (self.scripts, "/x/xsd", "/x/map\u00e7.ini"))
        q.path_xsd = ""
        self.assertEqual(q.path_xsd, "")

    def test_execute_from_a_script_folder(self):
        with Quorvix(path_script=self.scripts, path_xsd=self.xsd) as q:
            for content, expected in [("ol\u00e1", "[ol\u00e1]"), ("", "[]"), ("a\r\nb", "[a\r\nb]")]:
                self.assertEqual(q.execute("echo", "echo", content), expected)

    def test_compiled_images_of_both_parities(self):
        q = Quorvix()
        parities = set()
        for pad in range(8):
            image = q.compile("begin Output := Input + '%s'; end." % ("y" * pad))
            self.assertIsInstance(image, bytes)
            parities.add(len(image) % 2)
            self.assertEqual(q.execute_compiled(image, "in"), "in" + "y" * pad)
        self.assertEqual(parities, {0, 1})

    def test_params_as_dict_or_text(self):
        q = Quorvix()
        image = q.compile(PARAMS.decode())
        for params in [{"Cidade": "Recife", "Metodo": "Gerar"}, "Cidade=Recife\r\nMetodo=Gerar\r\n"]:
            self.assertEqual(q.execute_compiled(image, "", params), "Recife/Gerar")

    def test_errors_carry_the_error_information(self):
        q = Quorvix(path_script=self.scripts, path_xsd=self.xsd)
        cases = [
            (lambda: q.execute("absent", "echo", ""), "Arquivo de script n\u00e3o encontrado: absent"),
            (lambda: q.compile("begin Output := ; end."), None),
            (lambda: q.execute_compiled(b"not an image", ""), None),
        ]
        for call, description in cases:
            with self.assertRaises(QuorvixError) as caught:
                call()
            self.assertLess(caught.exception.hresult, 0)
            self.assertTrue(caught.exception.description)
            if description:
                self.assertEqual(caught.exception.description, description)
                self.assertEqual(str(caught.exception), description)
        q.close()
        with self.assertRaises(QuorvixError):
            q.execute("echo", "echo", "")

    def test_one_object_per_thread_on_many_threads(self):
        results, errors = {}, []

        def work(n):
            try:
                q = Quorvix(path_script=self.scripts, path_xsd=self.xsd)
                image = q.compile("begin Output := Input + '#%d'; end." % n)
                got = [q.execute("echo", "echo", "t%d-%d" % (n, i)) for i in range(3)]
                got.append(q.execute_compiled(image, "c"))
                results[n] = got
            except Exception as e:  # reported below, on the main thread
                errors.append(e)

        threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        self.assertEqual(errors, [])
        for n in range(4):
            self.assertEqual(results[n], ["[t%d-%d]" % (n, i) for i in range(3)] + ["c#%d" % n])

    def test_one_object_shared_by_threads_is_serialised(self):
        q = Quorvix(path_script=self.scripts, path_xsd=self.xsd)
        out = []

        def work(n):
            for i in range(3):
                out.append(q.execute("echo", "echo", "%d.%d" % (n, i)))

        threads = [threading.Thread(target=work, args=(n,)) for n in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        self.assertEqual(sorted(out), sorted("[%d.%d]" % (n, i) for n in range(3) for i in range(3)))


if __name__ == "__main__":
    unittest.main()
