#!/usr/bin/env python3
"""An install into a scratch prefix, used the ways downstream users do: a C
host built with pkg-config and with find_package(Quorvix), the README's C
example compiled and run exactly as printed, and the installed CLI's
registration (library found from its own place, failures named, nothing left
behind)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ["QUORVIX_BUILD_DIR"]
SOURCE = os.environ["QUORVIX_SOURCE_DIR"]
SCRATCH = os.path.join(os.environ["QUORVIX_TEST_TMP"], "install")
PREFIX = os.path.join(SCRATCH, "prefix")
CC = os.environ.get("QUORVIX_C_COMPILER") or "cc"
CMAKE = os.environ.get("QUORVIX_CMAKE") or "cmake"
PKG_CONFIG = os.environ.get("QUORVIX_PKG_CONFIG") or "pkg-config"
SONAME = "libquorvix_events.so.1"
MODULE = "quorvix_signature.so"
SIGNED = "tests/corpus/signed/41180526972743000117650010001220251914636324-procNFe.xml"
TAMPERED = "tests/corpus/signed/31151210689455000110550010000035301000043728-procNFe.TAMPERED-vNF.xml"


def run(args, env=None, cwd=None, check=True, shell=False):
    full = dict(os.environ)
    full.update(env or {})
    p = subprocess.run(args, env=full, cwd=cwd, shell=shell, capture_output=True, text=True, timeout=240)
    if check and p.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (args, p.returncode, p.stdout, p.stderr))
    return p


def libdir():
    for d in ("lib", "lib64") + tuple(os.path.join("lib", x) for x in os.listdir(os.path.join(PREFIX, "lib"))):
        if os.path.exists(os.path.join(PREFIX, d, SONAME)):
            return os.path.join(PREFIX, d)
    raise AssertionError("no %s under %s" % (SONAME, PREFIX))


class InstalledPrefix(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        os.makedirs(SCRATCH)
        run([CMAKE, "--install", BUILD, "--prefix", PREFIX])
        cls.lib = libdir()
        cls.cli = os.path.join(PREFIX, "bin", "quorvix")
        cls.run_env = {"LD_LIBRARY_PATH": cls.lib, "PKG_CONFIG_PATH": os.path.join(cls.lib, "pkgconfig"),
                       "QUORVIX_REGISTRY": os.path.join(SCRATCH, "user", "registry.ini"),
                       "QUORVIX_SYSTEM_REGISTRY": os.path.join(SCRATCH, "etc", "registry.ini")}

    def test_library_is_versioned_with_its_links(self):
        self.assertEqual(os.readlink(os.path.join(self.lib, "libquorvix_events.so")), SONAME)
        real = os.path.realpath(os.path.join(self.lib, SONAME))
        self.assertRegex(os.path.basename(real), r"^libquorvix_events\.so\.1\.\d+\.\d+$")
        dyn = run(["readelf", "-d", real]).stdout if shutil.which("readelf") else ""
        if dyn:
            self.assertIn("[%s]" % SONAME, dyn)
        for header in ("automation.h", "version.h", "Quorvix_events.idl"):
            self.assertTrue(os.path.isfile(os.path.join(PREFIX, "include", "quorvix", header)), header)

    def test_version_names_the_libraries(self):
        out = run([self.cli, "--version"]).stdout
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(Quorvix VERSION ([0-9.]+)", f.read()).group(1)
        self.assertRegex(out, r"^quorvix %s\nlibxml2 \d+\.\d+\.\d+\nxmlsec1 \d+\.\d+\.\d+" % re.escape(version))

    def test_tiny_host_with_pkg_config(self):
        flags = run([PKG_CONFIG, "--cflags", "--libs", "quorvix"], env=self.run_env).stdout.split()
        exe = os.path.join(SCRATCH, "tiny_pc")
        run([CC, "-std=c11", "-Wall", "-Werror", "-o", exe, os.path.join(SOURCE, "tests/packaging/tiny_host.c")] + flags)
        self.assertRegex(run([exe], env=self.run_env).stdout, r"^\d+\.\d+\.\d+ tiny host\n$")

    def test_tiny_host_with_the_cmake_package(self):
        build = os.path.join(SCRATCH, "cmake_host")
        run([CMAKE, "-S", os.path.join(SOURCE, "tests/packaging/cmake_host"), "-B", build, "-G", "Ninja",
             "-DCMAKE_PREFIX_PATH=" + PREFIX, "-DCMAKE_C_COMPILER=" + CC])
        run([CMAKE, "--build", build])
        self.assertRegex(run([os.path.join(build, "tiny_host")]).stdout, r"^\d+\.\d+\.\d+ tiny host\n$")

    def test_readme_c_example_as_printed(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = readme[readme.index("## Host API (C)"):]
        code = re.search(r"```c\n(.*?)```", section, re.S).group(1)
        commands = re.search(r"```sh\n(.*?)```", section, re.S).group(1).strip().splitlines()
        work = os.path.join(SCRATCH, "readme")
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(work, "host.c"), "w") as f:
            f.write(code)
        env = dict(self.run_env, PATH=os.path.join(PREFIX, "bin") + os.pathsep + os.environ["PATH"], CC=CC)
        env["QUORVIX_REGISTRY"] = os.path.join(work, "registry.ini")
        outputs = [run(line, env=env, cwd=work, shell=True).stdout for line in commands]
        self.assertEqual(outputs[-1], "Hello, world\n")

    def test_registration_by_the_installed_cli(self):
        reg = os.path.join(SCRATCH, "reg")
        shutil.rmtree(reg, ignore_errors=True)
        os.makedirs(reg)
        blocker = os.path.join(reg, "a_file")
        open(blocker, "w").close()
        copied = os.path.join(reg, "elsewhere", "bin", "quorvix")
        os.makedirs(os.path.dirname(copied))
        shutil.copy(self.cli, copied)
        user = os.path.join(reg, "user.ini")
        system = os.path.join(reg, "etc", "registry.ini")
        env = {"QUORVIX_REGISTRY": user, "QUORVIX_SYSTEM_REGISTRY": system, "QUORVIX_EVENTS_LIBRARY": ""}
        ours = os.path.join(os.path.realpath(self.lib), SONAME)
        # (cli, arguments, status, text on stderr, file that holds the class afterwards, files absent)
        cases = [
            (self.cli, ["unregister"], 0, "not registered in " + user, None, [user]),
            (self.cli, ["register"], 0, "in " + user, user, []),
            (self.cli, ["unregister"], 0, "unregistered", None, [user]),
            (self.cli, ["register", "--system"], 0, system, system, [user]),
            (self.cli, ["unregister", "--system"], 0, "unregistered", None, [system]),
            (self.cli, ["register", "--registry", os.path.join(blocker, "registry.ini")], 1,
             "Cannot create the folder of the registry file " + os.path.join(blocker, "registry.ini") + ": ",
             None, []),
            (copied, ["register"], 1, "The automation library was not found", None, [user]),
        ]
        for cli, args, status, text, holder, absent in cases:
            p = run([cli] + args, env=env, check=False)
            self.assertEqual(p.returncode, status, (args, p.stderr))
            self.assertIn(text, p.stderr, args)
            if holder:
                with open(holder, encoding="utf-8") as f:
                    self.assertIn("@=" + ours, f.read().replace("\r", ""), args)
            for path in absent:
                self.assertFalse(os.path.exists(path), (args, path))
        # Nothing beside the files: no lock file, no empty or temporary file.
        self.assertEqual(sorted(os.listdir(reg)), ["a_file", "elsewhere", "etc"])
        self.assertEqual(os.listdir(os.path.join(reg, "etc")), [])

    def test_signature_module_is_found_from_the_installed_files(self):
        # A copy of the installed tree outside the build tree, where a program of the build
        # would also find the module the build made.
        work = tempfile.mkdtemp(prefix="quorvix-install-")
        try:
            if os.path.realpath(work).startswith(os.path.realpath(BUILD) + os.sep):
                self.skipTest("the temporary folder lies in the build tree")
            prefix = os.path.join(work, "prefix")
            shutil.copytree(PREFIX, prefix, symlinks=True)
            lib = os.path.join(prefix, os.path.relpath(self.lib, PREFIX))
            cli = os.path.join(prefix, "bin", "quorvix")
            self.assertTrue(os.path.isfile(os.path.join(lib, MODULE)))
            signed, tampered = os.path.join(SOURCE, SIGNED), os.path.join(SOURCE, TAMPERED)
            # (remove the module first, document, status, text on stdout or stderr)
            cases = [
                (False, signed, 0, signed + ": signature valid\n"),
                (False, tampered, 3, "does not match: the signed content was changed"),
                (True, signed, 1, "Signature check unavailable: the signature module %s was not found (looked for %s"
                 % (MODULE, os.path.join(os.path.realpath(prefix), "bin", MODULE))),
            ]
            for remove, doc, status, text in cases:
                if remove:
                    os.remove(os.path.join(lib, MODULE))
                p = run([cli, "verify-signature", doc], env={"LD_LIBRARY_PATH": lib}, check=False)
                self.assertEqual(p.returncode, status, (doc, p.stdout, p.stderr))
                self.assertIn(text, p.stdout + p.stderr, doc)
            # The other commands do not need it.
            script = os.path.join(work, "hello.txt")
            with open(script, "w") as f:
                f.write("begin Output := 'ok'; end.")
            self.assertEqual(run([cli, "run", script]).stdout, "ok")
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def test_system_registry_is_read_after_the_users(self):
        work = os.path.join(SCRATCH, "system")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        env = {"QUORVIX_REGISTRY": os.path.join(work, "user.ini"),
               "QUORVIX_SYSTEM_REGISTRY": os.path.join(work, "system.ini")}
        run([self.cli, "register", "--system"], env=env)
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            section = f.read().split("## Host API (C)")[1]
        with open(os.path.join(work, "host.c"), "w") as f:
            f.write(re.search(r"```c\n(.*?)```", section, re.S).group(1))
        flags = run([PKG_CONFIG, "--cflags", "--libs", "quorvix"], env=self.run_env).stdout.split()
        run([CC, "-std=c11", "-o", os.path.join(work, "host"), os.path.join(work, "host.c")] + flags)
        host_env = dict(env, LD_LIBRARY_PATH=self.lib)
        self.assertEqual(run([os.path.join(work, "host")], env=host_env).stdout, "Hello, world\n")
        # The user's own registration wins: a broken one there is what the host gets.
        with open(env["QUORVIX_REGISTRY"], "w") as f:
            f.write("[Quorvix_events.Quorvix\\Clsid]\n@={00000000-0000-0000-0000-000000000001}\n")
        p = run([os.path.join(work, "host")], env=host_env, check=False)
        self.assertEqual(p.returncode, 1)
        self.assertIn("QvxCreateInstance failed: 0x80040154", p.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
