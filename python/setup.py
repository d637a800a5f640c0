"""Records where libfciclient is installed (asked of pkg-config, as a C host would find it) in
the built package, so that `import fciclient` finds the library without any variable."""
import os
import subprocess

from setuptools import setup
from setuptools.command.build_py import build_py


def installed_library():
    try:
        libdir = subprocess.run(["pkg-config", "--variable=libdir", "fciclient"], capture_output=True, text=True,
                                check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None
    path = os.path.join(libdir, "libfciclient.so.1")
    return path if os.path.exists(path) else None


class BuildWithLibraryPath(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "fciclient", "_installed.py")
        with open(target, "w") as f:
            f.write('"""Written when the package was built: where pkg-config found libfciclient."""\n')
            f.write("LIBRARY = %r\n" % installed_library())


setup(cmdclass={"build_py": BuildWithLibraryPath})
