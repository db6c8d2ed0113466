"""Prints the folder `cmake --install` puts the package in, given the install
prefix.

With CMake's default prefix, /usr/local, the package goes where this interpreter itself
looks: its platlib (Debian's python3: /usr/local/lib/python3.X/dist-packages;
a virtual environment's or pyenv's own site-packages). That folder is printed
relative to the prefix when it lies under it, so that `cmake --install
--prefix` moves it along, else as it is. A prefix chosen on purpose is kept:
the package goes under it, as this interpreter's scheme lays out a prefix,
and a note on standard error says that the interpreter needs PYTHONPATH to
find it there."""
import os
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
platlib = os.path.abspath(sysconfig.get_path("platlib"))
if os.path.commonpath([platlib, prefix]) == prefix:
    print(os.path.relpath(platlib, prefix))
elif prefix == "/usr/local":
    print(platlib)
else:
    scheme = "posix_prefix" if os.name == "posix" else "nt"
    folder = sysconfig.get_path("platlib", scheme, vars={"base": prefix, "platbase": prefix})
    print(f"the Python package is installed into {folder}, where {sys.executable} does not look "
          f"(it looks in {platlib}): add that folder to PYTHONPATH, or set STEREOPAIR_PYTHON_INSTALL_DIR",
          file=sys.stderr)
    print(os.path.relpath(folder, prefix))
