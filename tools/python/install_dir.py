"""Prints where, relative to the install prefix given, this interpreter finds
modules: its own platlib when that lies under the prefix (Debian: /usr/local
-> lib/python3.X/dist-packages), else the usual lib/python3.X/site-packages."""
import os
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
platlib = os.path.abspath(sysconfig.get_path("platlib"))
if os.path.commonpath([platlib, prefix]) != prefix:
    platlib = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
print(os.path.relpath(platlib, prefix))
