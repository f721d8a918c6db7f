"""Builds the kalvira module with the project's CMake build for `pip install .`.

The version is the CMake project's. KALVIRA_BUILD_DIR names a CMake build folder to build in (an
existing one, for example build/dev, is reused as it is configured); otherwise build/pip is
configured as a release build without the tests and the window. KALVIRA_BUILD_JOBS sets the
number of compile jobs (default: the number of cores).
"""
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
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(kalvira\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(os.environ.get("KALVIRA_BUILD_DIR", ROOT / "build" / "pip")).resolve()
        if not (build / "CMakeCache.txt").exists():
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                            "-DKALVIRA_TESTS=OFF", "-DKALVIRA_GUI=OFF", "-DKALVIRA_WERROR=OFF",
                            f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("KALVIRA_BUILD_JOBS", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "kalvira_python", "-j", jobs], check=True)
        built = sorted((build / "python").glob("kalvira*.so"))
        if not built:
            raise RuntimeError(f"the build made no kalvira module in {build / 'python'}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[-1], target)


setup(
    version=project_version(),
    ext_modules=[Extension("kalvira", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(ROOT / "build" / "setuptools")},
             "egg_info": {"egg_base": str(ROOT / "build")}},
)
