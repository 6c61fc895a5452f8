// Golden screens: the picture file, its comparison and its rewrite.
#include "tests/harness/golden.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#ifndef KV_SOURCE_DIR
#error "KV_SOURCE_DIR must name the source tree"
#endif
#ifndef KV_GOLDEN_ACTUAL_DIR
#error "KV_GOLDEN_ACTUAL_DIR must name where screens that differ are left"
#endif

namespace kvtest {

namespace {

// Code 0 has no glyph of its own; the control picture keeps it apart from
// the blank.
constexpr char32_t kNulGlyph = 0x2400;
constexpr int kMaxListed = 12;

std::string glyph(std::uint8_t code) {
  std::string s;
  put_utf8(s, code == 0 ? kNulGlyph : cp437_to_unicode(code));
  return s;
}

// One code point from `s` at `i`; false on a broken sequence.
bool next_code_point(std::string_view s, std::size_t& i, char32_t& u) {
  const auto b = static_cast<unsigned char>(s[i]);
  int extra = 0;
  if (b < 0x80) u = b;
  else if ((b & 0xE0) == 0xC0) u = b & 0x1F, extra = 1;
  else if ((b & 0xF0) == 0xE0) u = b & 0x0F, extra = 2;
  else if ((b & 0xF8) == 0xF0) u = b & 0x07, extra = 3;
  else return false;
  ++i;
  for (int k = 0; k < extra; ++k, ++i) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
    u = (u << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string describe(const Cell& c) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "'%s' (0x%02X) in 0x%02X", glyph(c.ch).c_str(), c.ch, c.attr);
  return buf;
}

std::string file_name(std::string_view name) { return std::string(name) + ".txt"; }

}  // namespace

void Picture::put_text(int row, int col, std::string_view cp437_text) {
  for (std::size_t k = 0; k < cp437_text.size() && col + static_cast<int>(k) < cols; ++k)
    at(row, col + static_cast<int>(k)).ch = static_cast<std::uint8_t>(cp437_text[k]);
}

std::string Picture::text(int row, int col, int len) const {
  std::string s;
  for (int k = col; k < col + len && k < cols; ++k) s += static_cast<char>(at(row, k).ch);
  return s;
}

bool Picture::operator==(const Picture& o) const {
  if (rows != o.rows || cols != o.cols) return false;
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (cells[i].ch != o.cells[i].ch || cells[i].attr != o.cells[i].attr) return false;
  return true;
}

Picture picture_of(const Pty& pty) {
  Picture p{pty.rows(), pty.cols()};
  p.cells.resize(static_cast<std::size_t>(p.rows * p.cols));
  for (int r = 0; r < p.rows; ++r)
    for (int c = 0; c < p.cols; ++c) p.at(r, c) = pty.cell(r, c);
  return p;
}

Picture picture_of(const VtScreen& vt, int rows, int cols) {
  Picture p{rows, cols};
  p.cells.resize(static_cast<std::size_t>(rows * cols));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) p.at(r, c) = vt.cell(r, c);
  return p;
}

Picture picture_of_cells(const std::uint8_t* char_attr, int rows, int cols) {
  Picture p{rows, cols};
  p.cells.resize(static_cast<std::size_t>(rows * cols));
  for (std::size_t i = 0; i < p.cells.size(); ++i) p.cells[i] = Cell{char_attr[2 * i], char_attr[2 * i + 1]};
  return p;
}

std::string format_picture(const Picture& p) {
  std::string out;
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.cols; ++c) out += glyph(p.at(r, c).ch);
    out += '\n';
  }
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < p.cols; ++c) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", p.at(r, c).attr);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

bool parse_picture(std::string_view text, Picture& out, std::string& error) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  if (lines.size() % 2 != 0 || lines.empty()) {
    error = "want as many attribute rows as text rows, got " + std::to_string(lines.size()) + " lines";
    return false;
  }
  Picture p;
  p.rows = static_cast<int>(lines.size() / 2);
  p.cols = static_cast<int>(lines[p.rows].size() / 2);
  p.cells.assign(static_cast<std::size_t>(p.rows * p.cols), Cell{});
  for (int r = 0; r < p.rows; ++r) {
    const std::string_view row = lines[static_cast<std::size_t>(r)];
    std::size_t i = 0;
    int c = 0;
    // An editor may have dropped trailing blanks: the row is blank to its end.
    for (; i < row.size(); ++c) {
      char32_t u = 0;
      if (!next_code_point(row, i, u)) {
        error = "text row " + std::to_string(r) + ": broken UTF-8";
        return false;
      }
      const int code = u == kNulGlyph ? 0 : (u >= 0x20 && u < 0x7F) ? static_cast<int>(u) : unicode_to_cp437(u);
      if (code < 0 || (u < 0x20 && u != 0) || c >= p.cols) {
        error = "text row " + std::to_string(r) + ", column " + std::to_string(c) +
                (c >= p.cols ? ": longer than the attribute rows" : ": no code page 437 glyph");
        return false;
      }
      p.at(r, c).ch = static_cast<std::uint8_t>(code);
    }
    const std::string_view attrs = lines[static_cast<std::size_t>(p.rows + r)];
    if (attrs.size() != static_cast<std::size_t>(p.cols * 2)) {
      error = "attribute row " + std::to_string(r) + ": " + std::to_string(attrs.size()) + " digits, want " +
              std::to_string(p.cols * 2);
      return false;
    }
    for (int k = 0; k < p.cols; ++k) {
      const int hi = hex_digit(attrs[2 * k]), lo = hex_digit(attrs[2 * k + 1]);
      if (hi < 0 || lo < 0) {
        error = "attribute row " + std::to_string(r) + ", column " + std::to_string(k) + ": not hex";
        return false;
      }
      p.at(r, k).attr = static_cast<std::uint8_t>(hi * 16 + lo);
    }
  }
  out = std::move(p);
  return true;
}

std::string golden_path(std::string_view name) {
  return std::string(KV_SOURCE_DIR) + "/tests/golden/" + file_name(name);
}

bool golden_update() {
  const char* v = std::getenv("KV_GOLDEN_UPDATE");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

::testing::AssertionResult matches_golden(const Picture& got, std::string_view name) {
  const std::string path = golden_path(name);
  if (golden_update()) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, format_picture(got));
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  const std::string actual_dir = KV_GOLDEN_ACTUAL_DIR;
  const std::string actual = actual_dir + "/" + file_name(name);
  auto leave_actual = [&] {
    std::error_code ec;
    std::filesystem::create_directories(actual_dir, ec);
    write_file(actual, format_picture(got));
  };
  const std::string text = read_file(path);
  Picture want;
  std::string error;
  if (text.empty() || !parse_picture(text, want, error)) {
    leave_actual();
    return ::testing::AssertionFailure()
           << "golden picture " << path << (text.empty() ? " is missing" : ": " + error)
           << "\n(KV_GOLDEN_UPDATE=1 writes it; the screen seen is in " << actual << ")\n"
           << format_picture(got);
  }
  if (want.rows != got.rows || want.cols != got.cols)
    return ::testing::AssertionFailure() << name << ": picture of " << want.rows << "x" << want.cols
                                         << ", screen of " << got.rows << "x" << got.cols;
  std::ostringstream o;
  int differ = 0;
  for (int r = 0; r < got.rows; ++r)
    for (int c = 0; c < got.cols; ++c) {
      const Cell& g = got.at(r, c);
      const Cell& w = want.at(r, c);
      if (g.ch == w.ch && g.attr == w.attr) continue;
      if (differ++ < kMaxListed)
        o << "  row " << r << ", column " << c << ": " << describe(g) << ", want " << describe(w) << "\n";
    }
  if (differ == 0) {
    std::error_code ec;
    std::filesystem::remove(actual, ec);
    return ::testing::AssertionSuccess();
  }
  leave_actual();
  return ::testing::AssertionFailure() << name << ": " << differ << (differ == 1 ? " cell differs" : " cells differ")
                                       << " from " << path << "\n"
                                       << o.str() << "screen seen (" << actual << "):\n"
                                       << format_picture(got);
}

::testing::AssertionResult wait_golden(Pty& pty, std::string_view name,
                                       const std::function<void(Picture&)>& normalize,
                                       std::chrono::milliseconds timeout) {
  auto take = [&] {
    Picture p = picture_of(pty);
    if (normalize) normalize(p);
    return p;
  };
  if (golden_update()) {
    pty.wait_for([] { return true; }, std::chrono::milliseconds(200));
    return matches_golden(take(), name);
  }
  Picture want;
  std::string error;
  const bool have = parse_picture(read_file(golden_path(name)), want, error);
  if (have) pty.wait_for([&] { return take() == want; }, timeout);
  return matches_golden(take(), name);
}

}  // namespace kvtest
