"""The rules of rules_cc's cc/defs.bzl that tarvex and its users load, as Bazel's own."""

cc_binary = native.cc_binary
cc_library = native.cc_library
cc_test = native.cc_test
cc_toolchain = native.cc_toolchain
cc_toolchain_suite = native.cc_toolchain_suite
