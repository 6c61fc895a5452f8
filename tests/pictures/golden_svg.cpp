// kv_golden_svg GOLDEN.txt OUT.svg: draws a golden screen as an SVG
// picture (make pictures runs it for the README's pictures in docs/).
#include <cstdio>
#include <string>

#include "tests/harness/golden.h"
#include "tests/harness/harness.h"
#include "tests/pictures/svg.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: kv_golden_svg GOLDEN.txt OUT.svg\n", stderr);
    return 2;
  }
  const std::string text = kvtest::read_file(argv[1]);
  kvtest::Picture p;
  std::string error;
  if (text.empty() || !kvtest::parse_picture(text, p, error)) {
    std::fprintf(stderr, "kv_golden_svg: %s: %s\n", argv[1], text.empty() ? "cannot read it" : error.c_str());
    return 1;
  }
  const std::string svg = kvtest::picture_svg(p);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "kv_golden_svg: cannot write %s\n", argv[2]);
    return 1;
  }
  const bool ok = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "kv_golden_svg: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
