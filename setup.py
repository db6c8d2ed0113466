"""Builds the package's module with CMake, for the Python that runs this:
the core's libraries and the module only, with no window and no tests. The
version is the one in VERSION, which CMake's project() and so the module
report too."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    version = (ROOT / "VERSION").read_text().strip()
    if not re.fullmatch(r"[0-9]+(\.[0-9]+)*", version):
        sys.exit(f"setup.py: VERSION holds {version!r}, not a version such as 1.0.0")
    return version


def tell(message):
    """A line the person installing sees: pip keeps a build's own output back
    unless asked (-v), so it goes to the terminal when there is one."""
    print(message, file=sys.stderr, flush=True)
    try:
        with open("/dev/tty", "w") as terminal:
            if not sys.stderr.isatty():
                print(message, file=terminal, flush=True)
    except OSError:
        pass


class CMakeExtension(Extension):
    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        module = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir),
                     f"-DCMAKE_BUILD_TYPE={'Debug' if self.debug else 'Release'}",
                     f"-DPython3_EXECUTABLE={sys.executable}",
                     f"-DSTEREOPAIR_PYTHON_PACKAGE_DIR={module.parent}",
                     "-DSTEREOPAIR_BUILD_APP=OFF", "-DSTEREOPAIR_BUILD_TESTS=OFF", "-DSTEREOPAIR_BUILD_BENCH=OFF",
                     "-DSTEREOPAIR_BUILD_WEB=OFF"]
        # Ninja when there is one: set-up installs it, while make may be missing.
        if "CMAKE_GENERATOR" not in os.environ and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        try:  # pybind11 from pip, when the build has it; else the system's (Debian: pybind11-dev)
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        # Every core: the module's compile is most of pip's time.
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(self.parallel or os.cpu_count() or 1)
        tell(f"stereopair: compiling the C++ core and module with CMake on {jobs} cores "
             "(about half a minute on two)...")
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", ext.target, "--parallel", jobs], check=True)
        if not module.exists():
            sys.exit(f"setup.py: CMake built no {module.name} in {module.parent}")


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("stereopair._stereopair", target="stereopair_python")],
    cmdclass={"build_ext": CMakeBuild},
    # Apart from CMake's build/ folder.
    options={"build": {"build_base": "build-pip"}},
)
