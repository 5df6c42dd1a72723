# Homebrew formula of tarvex: the three programs, their man pages, the
# run-time library and the CMake package with tarvex_generate. url and
# sha256 are those of the release's archive, made with
#   git archive --prefix=tarvex-1.0.0/ -o tarvex-1.0.0.tar.gz v1.0.0
# and published; the host below stands for where it is published.
class Tarvex < Formula
  desc "Generator of error facilities for C programs"
  homepage "https://tarvex.example.org"
  url "https://tarvex.example.org/releases/tarvex-1.0.0.tar.gz"
  sha256 "the sha256 of the published tarvex-1.0.0.tar.gz"
  license "MIT"

  depends_on "cmake" => :build

  def install
    system "cmake", "-S", ".", "-B", "build", "-DBUILD_TESTING=OFF",
           "-DTARVEX_BUILD_EXAMPLES=OFF", *std_cmake_args
    system "cmake", "--build", "build"
    system "cmake", "--install", "build"
  end

  test do
    (testpath/"registry/tarvex_t").write ".define FileIO 3\n"
    (testpath/"fileio.err").write <<~EOS
      .facility FileIO FIO_
      .severity ERROR
      NOTFOUND s "file %s not found"
    EOS
    system bin/"tarvex", "-q", "-Rregistry", "fileio.err"
    assert_match "#define FIO_NOTFOUND\t\t12288", (testpath/"fileio.h").read
    (testpath/"demo.c").write <<~EOS
      #include <stdio.h>
      #include "errors.h"
      #include "fileio.h"
      int main(void) {
        FIO_errinit();
        errfac_report(stdout, "demo", FIO_NOTFOUND, "data.txt");
        return 0;
      }
    EOS
    system ENV.cc, "-I#{include}/tarvex", "-I.", "demo.c", "fileio.c",
           "-L#{lib}", "-ltarvex-errors", "-o", "demo"
    assert_equal "demo: FileIO ERROR: file data.txt not found\n", shell_output("./demo")
  end
end
