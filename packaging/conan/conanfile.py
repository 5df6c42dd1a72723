"""Conan 2 recipe of tarvex, built from the tree this file lies in:
conan create packaging/conan. A project takes the programs with
tool_requires("tarvex/1.0.0") and the run-time library with
requires("tarvex/1.0.0"); in a cross build the first is built for the
build machine, which runs it, and the second for the host."""

import os

from conan import ConanFile
from conan.tools.build import cross_building
from conan.tools.cmake import CMake, CMakeToolchain, cmake_layout
from conan.tools.files import copy

# What the CMake build reads; the tests, fuzzers and benchmark stay out.
SOURCES = ["CMakeLists.txt", "LICENSE", "cmake/*", "errfac/*", "lint/*",
           "catalog/*", "runtime/*", "docs/*"]


class TarvexConan(ConanFile):
    name = "tarvex"
    version = "1.0.0"
    license = "MIT"
    description = "Generator of error facilities for C programs"
    topics = ("code-generation", "error-codes")
    settings = "os", "arch", "compiler", "build_type"
    package_type = "static-library"
    options = {"programs": [True, False, None]}
    default_options = {"programs": None}

    def export_sources(self):
        root = os.path.join(self.recipe_folder, os.pardir, os.pardir)
        for pattern in SOURCES:
            copy(self, pattern, root, self.export_sources_folder)

    def configure(self):
        # The programs of a machine that cannot run them are of no use: a
        # cross build of the library takes them from the build context.
        if self.options.programs is None:
            self.options.programs = not cross_building(self)
        # The library is C99; the C++ settings are the programs'.
        if not self.options.programs:
            self.settings.rm_safe("compiler.libcxx")
            self.settings.rm_safe("compiler.cppstd")

    def layout(self):
        cmake_layout(self)

    def generate(self):
        toolchain = CMakeToolchain(self)
        toolchain.cache_variables["BUILD_TESTING"] = False
        toolchain.cache_variables["TARVEX_BUILD_EXAMPLES"] = False
        toolchain.cache_variables["TARVEX_PROGRAMS"] = bool(self.options.programs)
        toolchain.generate()

    def build(self):
        cmake = CMake(self)
        cmake.configure()
        cmake.build()

    def package(self):
        CMake(self).install()
        copy(self, "LICENSE", self.source_folder,
             os.path.join(self.package_folder, "licenses"))

    def package_info(self):
        # The package's own CMake files, which hold tarvex_generate, rather
        # than ones Conan would write: find_package(tarvex) reads them.
        self.cpp_info.set_property("cmake_find_mode", "none")
        self.cpp_info.builddirs = [os.path.join("share", "cmake", "tarvex")]
        self.cpp_info.includedirs = [os.path.join("include", "tarvex")]
        self.cpp_info.libs = ["tarvex-errors"]
        self.cpp_info.set_property("pkg_config_name", "tarvex-errors")
        # bin/ goes on the PATH of a build that tool_requires tarvex, where
        # tarvex_generate finds the build machine's programs in a cross build.
        self.cpp_info.bindirs = ["bin"]
