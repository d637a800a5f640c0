"""The installed package as a host developer meets it: cmake --install into a temporary prefix,
fci register from there, the C example built against the prefix with pkg-config and with CMake,
the Python package installed with pip into a virtual environment (built against the prefix
through pkg-config), and both examples run on the installed hvcsim.

Usage: install_test.py BUILD_DIR SOURCE_DIR C_COMPILER
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD, SOURCE, CC = sys.argv[1:4]
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from simulated_calibrator import SimulatedCalibrator  # noqa: E402


def run(*command, env=None, cwd=None):
    done = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError("%s: exit %d\n%s%s" % (" ".join(command), done.returncode, done.stdout, done.stderr))
    return done.stdout


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="fci-e2e-install-")
        cls.prefix = os.path.join(cls.top, "prefix")
        run("cmake", "--install", BUILD, "--prefix", cls.prefix)
        cls.files = {os.path.relpath(os.path.join(d, f), cls.prefix) for d, _, names in os.walk(cls.prefix)
                     for f in names}
        cls.libdir = os.path.dirname(next(f for f in cls.files if f.endswith("pkgconfig/fciclient.pc")))
        cls.libdir = os.path.dirname(cls.libdir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    def test_every_piece_is_in_its_place(self):
        lib = self.libdir
        for path in ("bin/fci", "bin/hvcsim", lib + "/fci/hvc740.so", lib + "/libfciclient.so",
                     lib + "/libfciplatform.so", "include/fciclient.h", "include/fci/fci.h",
                     "include/fci/com_base.h", lib + "/pkgconfig/fciclient.pc",
                     lib + "/cmake/FciClient/FciClientConfig.cmake",
                     lib + "/cmake/FciClient/FciClientConfigVersion.cmake",
                     "share/fci/examples/tags.json", "share/fci/examples/c/host.c"):
            self.assertIn(path, self.files)
        # The programs run from the prefix alone: nothing leads back into the build tree.
        for program in ("bin/fci", lib + "/libfciclient.so", lib + "/fci/hvc740.so"):
            needed = run("ldd", os.path.join(self.prefix, program))
            self.assertNotIn(BUILD, needed, program)
            self.assertNotIn("not found", needed, program)

    def test_no_runpath_sends_the_loader_to_the_working_directory(self):
        # An empty or relative runpath entry is searched from wherever the program is started,
        # so a library planted there would be loaded: built and installed, every entry is an
        # absolute path or starts at $ORIGIN.
        built = os.path.join(BUILD, "bin")
        images = [os.path.join(built, name) for name in ("fci", "hvcsim", "hvc740.so", "libfciclient.so",
                                                        "libfciplatform.so")]
        images += [os.path.join(self.prefix, f) for f in self.files
                   if f.startswith("bin/") or f.endswith(".so")]
        for image in images:
            dynamic = run("readelf", "-d", image)
            for line in dynamic.splitlines():
                if "(RUNPATH)" not in line and "(RPATH)" not in line:
                    continue
                entries = line.split("[", 1)[1].rsplit("]", 1)[0].split(":")
                for entry in entries:
                    self.assertTrue(entry.startswith("/") or entry.startswith("$ORIGIN"),
                                    "%s: runpath entry %r in %s" % (image, entry, line.strip()))

    def pip_install_the_python_package(self, env):
        """A virtual environment that sees the distribution's packages (setuptools), with the
        package of the source tree installed as pip builds it; its interpreter."""
        venv = os.path.join(self.top, "venv")
        run("/usr/bin/python3", "-m", "venv", "--system-site-packages", venv)
        python = os.path.join(venv, "bin", "python")
        # pip builds in the folder it is given: a copy, so that the source tree stays as it is.
        package = os.path.join(self.top, "python")
        shutil.copytree(os.path.join(SOURCE, "python"), package,
                        ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
        run(python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--quiet", package, env=env,
            cwd=self.top)
        return python

    def test_the_examples_build_against_the_prefix_and_run_on_the_simulator(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, self.libdir, "pkgconfig"))
        flags = run("pkg-config", "--cflags", "--libs", "fciclient", env=env).split()
        example = os.path.join(self.prefix, "share/fci/examples/c")
        by_pkg_config = os.path.join(self.top, "host-pkg-config")
        run(CC, "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-o", by_pkg_config,
            os.path.join(example, "host.c"), *flags)
        build = os.path.join(self.top, "example-build")
        run("cmake", "-S", example, "-B", build, "-DCMAKE_PREFIX_PATH=" + self.prefix, "-DCMAKE_C_COMPILER=" + CC)
        run("cmake", "--build", build)
        by_cmake = os.path.join(build, "fci-example-host")
        python = self.pip_install_the_python_package(env)
        python_example = os.path.join(self.prefix, "share/fci/examples/python/host.py")
        tags = os.path.join(self.prefix, "share/fci/examples/tags.json")

        folder = os.path.join(self.top, "calibrator")
        os.mkdir(folder)
        with SimulatedCalibrator(folder, os.path.join(self.prefix, "bin/hvcsim"),
                                 os.path.join(self.prefix, "bin/fci")) as calibrator:
            # fci register, with no module named, registers the installed module.
            self.assertIn("registered " + os.path.join(self.prefix, self.libdir, "fci/hvc740.so"),
                          calibrator.registered)
            # fci demo's tags are the installed examples.
            self.assertIn(tags, run(os.path.join(self.prefix, "bin/fci"), "demo", "--help", env=calibrator.env))
            first = run(by_pkg_config, "--port", "1", tags, env=calibrator.env)
            for name in ("PT-101", "FT-201", "PG-301"):
                self.assertIn("stored %s as %s" % (name, name), first)
            self.assertIn("calibrator: Varek HVC740, serial number", first)
            self.assertIn("0 result(s) in the calibrator", first)

            calibrator.field_run(seed=5)
            second = run(by_cmake, "--port", "1", tags, env=calibrator.env)
            self.assertIn("3 result(s) in the calibrator", second)
            for name in ("PT-101", "FT-201", "PG-301"):
                line = next((l for l in second.splitlines() if l.startswith(name + " (")), "")
                self.assertRegex(line, r": (PASS|FAIL|ADJUSTED)$", second)
            self.assertRegex(second, r"as found: (PASS|FAIL), worst error [+-]\d+\.\d{3} % of span")

            # The same host in Python, over the installed library only: no variable names it.
            env = dict(calibrator.env)
            env.pop("FCI_CLIENT_LIBRARY", None)
            third = run(python, python_example, "--port", "1", tags, env=env, cwd=self.top)
            self.assertIn("3 result(s) in the calibrator", third)
            for name in ("PT-101", "FT-201", "PG-301"):
                self.assertIn("stored %s as %s" % (name, name), third)
                line = next((l for l in third.splitlines() if l.startswith(name + " (")), "")
                self.assertRegex(line, r": (PASS|FAIL|ADJUSTED)$", third)
            # The same results with the same verdicts as the C host saw them, line for line.
            def upload_part(output):
                return output[output.index("3 result(s)"):]
            self.assertEqual(upload_part(third), upload_part(second))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
