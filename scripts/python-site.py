#!/usr/bin/env python3
"""The folder below PREFIX where this python3 looks for modules, for `make install`.

  python-site.py PREFIX           prints the folder (the user site for ~/.local, a searched folder of
                                  the prefix when there is one, else PREFIX/lib/pythonX.Y/site-packages)
  python-site.py --check PREFIX   says where the programs and the module went and what to add to
                                  PATH or PYTHONPATH when python3 or the shell do not search there
"""
import os
import site
import sys
import sysconfig


def module_folder(prefix):
    prefix = os.path.abspath(os.path.expanduser(prefix))
    user_base = os.path.abspath(site.getuserbase())
    if prefix == user_base:
        return site.getusersitepackages()
    for entry in sys.path:
        if entry and os.path.basename(entry) in ("dist-packages", "site-packages") and \
                os.path.relpath(os.path.abspath(entry), prefix).startswith("lib" + os.sep):
            return os.path.abspath(entry)
    return sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix})


def searched(folder):
    if folder == site.getusersitepackages() and site.ENABLE_USER_SITE:
        return True
    return os.path.abspath(folder) in (os.path.abspath(p) for p in sys.path if p)


def main(argv):
    if argv and argv[0] == "--check":
        prefix = os.path.abspath(os.path.expanduser(argv[1]))
        folder = module_folder(prefix)
        bindir = os.path.join(prefix, "bin")
        print(f"Installed: {bindir}/kalvira, {bindir}/kalvira-gui, the Python module in {folder}")
        if bindir not in os.environ.get("PATH", "").split(os.pathsep):
            print(f"  {bindir} is not on PATH: add it, e.g. export PATH=\"{bindir}:$PATH\"")
        if not searched(folder):
            print(f"  {sys.executable} does not search {folder}: export PYTHONPATH=\"{folder}\"")
        return 0
    print(module_folder(argv[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
