"""Builds the wuk_iconv package for pip from this tree.

`pip install ./python` (offline: add --no-index --no-build-isolation), or
`python3 -m build --no-isolation` for a wheel (pyproject.toml), runs
CMake on the tree this folder belongs to, building only the host library
and the modules, then compiles the extension against them and puts a copy of
the modules into the package, where the package loads them from. Nothing is
downloaded. WUK_ICONV_BUILD_DIR names a CMake build tree of the same word
size to take both from instead (e.g. build/native after its build).
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
SOURCE_DIR = HERE.parent
MODULE_FILE = "wchar_t-eucJP_TO_UTF-16LE.so"
# The reverse modules the encodings load from the same directory.
ENCODE_MODULE_FILES = ["UTF-16LE_TO_eucJP.so", "UTF-16LE_TO_wchar_t-eucJP.so"]
MODULE_FILES = [MODULE_FILE, *ENCODE_MODULE_FILES]


def cmake_build_dir(temp: Path) -> Path:
    given = os.environ.get("WUK_ICONV_BUILD_DIR")
    if given:
        return Path(given).resolve()
    build = temp / "wuk-iconv-cmake"
    configure = ["cmake", "-S", str(SOURCE_DIR), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                 "-DBUILD_TESTING=OFF", "-DWUK_BENCH=OFF", "-DWUK_PYTHON=OFF"]
    if shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    subprocess.run(configure, check=True)
    subprocess.run(["cmake", "--build", str(build), "--target", "icv_host", "wuk_module", "wuk_utf16le_to_eucjp",
                    "wuk_utf16le_to_wchar"], check=True)
    return build


class BuildWithCMake(build_ext):
    """The extension linked with the tree's host library, and the modules
    copied beside it."""

    def run(self):
        if not (SOURCE_DIR / "CMakeLists.txt").exists() or not (SOURCE_DIR / "include" / "wuk-iconv" / "icv_host.h").exists():
            sys.exit(f"{SOURCE_DIR} is not the wuk-iconv tree: build from a clone (pip install ./python)")
        build = cmake_build_dir(Path(self.build_temp).resolve())
        # The host library and the text layer it stands on, in link order.
        libraries = [build / "host" / "libicv_host.a", build / "eucjp" / "libwuk_eucjp.a",
                     build / "utf8" / "libwuk_utf8.a"]
        modules = [build / "modules" / name for name in MODULE_FILES]
        for path in (*libraries, *modules):
            if not path.exists():
                sys.exit(f"{path} is missing: the CMake build did not make it")
        for ext in self.extensions:
            ext.extra_objects = [str(library) for library in libraries]
        super().run()
        package = Path(self.build_lib) / "wuk_iconv"
        package.mkdir(parents=True, exist_ok=True)
        for module in modules:
            shutil.copy2(module, package / module.name)
            if self.inplace:
                shutil.copy2(module, HERE / "wuk_iconv" / module.name)


    def build_extension(self, ext):
        # The C++ sources take the tree's language level, which the C ones
        # cannot be given: they are compiled apart and linked in.
        cpp = [source for source in ext.sources if source.endswith(".cpp")]
        ext.sources = [source for source in ext.sources if not source.endswith(".cpp")]
        objects = self.compiler.compile(cpp, output_dir=self.build_temp, include_dirs=ext.include_dirs,
                                        extra_postargs=["-std=c++20", "-fno-exceptions", "-fno-rtti",
                                                        "-fvisibility=hidden"])
        ext.extra_objects = objects + ext.extra_objects
        super().build_extension(ext)


class BuildWithStartupHook(build_py):
    """wuk_iconv.pth, which registers the codecs' search function in every
    interpreter, laid at the top of the installed tree, where site reads it."""

    def run(self):
        super().run()
        shutil.copy2(HERE / "wuk_iconv.pth", Path(self.build_lib) / "wuk_iconv.pth")


setup(
    name="wuk-iconv",
    version="1.0.0",
    description="Python codecs for EUC-JP text and eucJP process code through the wuk-iconv module",
    long_description=(HERE / "README.md").read_text(encoding="utf-8"),
    long_description_content_type="text/markdown",
    license="see the wuk-iconv tree",
    python_requires=">=3.11",
    packages=["wuk_iconv"],
    py_modules=["wuk_iconv_search"],
    package_data={"wuk_iconv": ["*.pyi", "py.typed", *MODULE_FILES]},
    ext_modules=[
        Extension(
            "wuk_iconv._convert",
            sources=["src/convert.c", "src/decode.c", "src/short_run.c", "src/stream_run.c", "src/sink.c",
                     "src/text_values.cpp", "src/encode.c", "src/encoders.c", "src/held_tail.cpp",
                     "src/hex_forms.cpp", "src/workers.cpp"],
            include_dirs=[str(SOURCE_DIR), str(SOURCE_DIR / "include")],
            libraries=["stdc++", "dl", "pthread"],
        )
    ],
    cmdclass={"build_ext": BuildWithCMake, "build_py": BuildWithStartupHook},
    zip_safe=False,
)
