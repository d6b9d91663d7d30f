#!/usr/bin/env python3
"""The Debian package: built with CPack from this build, unpacked with
dpkg-deb -x into a scratch root, its files checked and its CLI run there."""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ["QUORVIX_BUILD_DIR"]
SCRATCH = os.path.join(os.environ["QUORVIX_TEST_TMP"], "deb")
CPACK = os.environ.get("QUORVIX_CPACK") or "cpack"


def run(args, env=None, check=True):
    full = dict(os.environ)
    full.update(env or {})
    p = subprocess.run(args, env=full, capture_output=True, text=True, timeout=240)
    if check and p.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (args, p.returncode, p.stdout, p.stderr))
    return p


def find(root, name):
    for folder, _, files in os.walk(root):
        if name in files:
            return os.path.join(folder, name)
    return None


@unittest.skipUnless(shutil.which("dpkg-deb"), "dpkg-deb is not installed: the Debian package is not checked")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        os.makedirs(SCRATCH)
        run([CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", SCRATCH])
        debs = [f for f in os.listdir(SCRATCH) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(SCRATCH, debs[0])
        cls.root = os.path.join(SCRATCH, "root")
        run(["dpkg-deb", "-x", cls.deb, cls.root])
        cls.cli = os.path.join(cls.root, "usr", "bin", "quorvix")

    def test_control_fields(self):
        fields = run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Depends"]).stdout
        self.assertIn("Package: quorvix", fields)
        self.assertRegex(fields, r"Version: \d+\.\d+\.\d+")
        for dep in ("libxml2", "libxmlsec1-openssl"):
            self.assertIn(dep, fields)

    def test_files_in_place(self):
        lib = find(self.root, "libquorvix_events.so.1")
        self.assertIsNotNone(lib)
        self.assertTrue(os.path.islink(lib))
        # The signature module beside the library, found from the package's own layout.
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(lib), "quorvix_signature.so")))
        for path in ("usr/bin/quorvix", "usr/include/quorvix/automation.h", "usr/include/quorvix/Quorvix_events.idl",
                     "usr/share/man/man1/quorvix.1.gz", "usr/share/bash-completion/completions/quorvix"):
            self.assertTrue(os.path.isfile(os.path.join(self.root, path)), path)
        self.assertIsNotNone(find(self.root, "quorvix.pc"))
        self.assertIsNotNone(find(self.root, "QuorvixConfig.cmake"))
        # Stripped: no debugging sections are left in the library or the CLI.
        for binary in (os.path.realpath(lib), self.cli, os.path.join(os.path.dirname(lib), "quorvix_signature.so")):
            with open(binary, "rb") as f:
                self.assertNotIn(b".debug_info", f.read(), binary)

    def test_man_page_is_the_help_text(self):
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/quorvix.1.gz"), "rt") as f:
            page = f.read().replace("\\-", "-")
        help_text = run([self.cli, "--help"]).stdout
        commands = re.findall(r"^  ([a-z][a-z-]*) ", help_text, re.M)
        self.assertIn("verify-signature", commands)
        for command in commands:
            self.assertIn(".SS " + command + "\n", page)
            first = run([self.cli, command, "--help"]).stdout.splitlines()[0]
            self.assertIn(first, page)

    def test_packaged_cli_checks_signatures(self):
        # From a copy outside the build tree, where a program of the build would also find the
        # module the build made.
        work = tempfile.mkdtemp(prefix="quorvix-deb-")
        try:
            root = os.path.join(work, "root")
            shutil.copytree(self.root, root, symlinks=True)
            doc = os.path.join(os.environ["QUORVIX_SOURCE_DIR"],
                               "tests/corpus/signed/41180526972743000117650010001220251914636324-procNFe.xml")
            self.assertEqual(run([os.path.join(root, "usr", "bin", "quorvix"), "verify-signature", doc]).stdout,
                             doc + ": signature valid\n")
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def test_packaged_cli_runs_from_the_root(self):
        script = os.path.join(SCRATCH, "hello.txt")
        with open(script, "w") as f:
            f.write("begin Output := 'ol' + Input; end.")
        data = os.path.join(SCRATCH, "in.txt")
        with open(data, "w") as f:
            f.write("\u00e1")
        self.assertEqual(run([self.cli, "run", script, "--input", data]).stdout, "ol\u00e1")
        self.assertRegex(run([self.cli, "--version"]).stdout, r"^quorvix \d+\.\d+\.\d+\n")
        # Registration finds the packaged library through the package's own layout.
        registry = os.path.join(SCRATCH, "registry.ini")
        run([self.cli, "register", "--registry", registry], env={"QUORVIX_EVENTS_LIBRARY": ""})
        with open(registry, encoding="utf-8") as f:
            self.assertIn(os.path.realpath(self.root), f.read())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
