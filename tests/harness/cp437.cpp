// Code page 437 <-> Unicode, our own table: the glyph a PC shows for each
// of the 256 codes (0x00 blank, 0xFF no-break space).
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tests/harness/harness.h"

namespace kvtest {
namespace {

constexpr std::array<char32_t, 32> kLow = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

const std::unordered_map<char32_t, int>& reverse_map() {
  static const std::unordered_map<char32_t, int> map = [] {
    std::unordered_map<char32_t, int> m;
    for (int c = 1; c < 256; ++c) m.emplace(cp437_to_unicode(static_cast<std::uint8_t>(c)), c);
    // Glyphs some fonts and encoders use for the same codes.
    m.emplace(0x03B2, 0xE1);  // beta for sharp s
    m.emplace(0x03BC, 0xE6);  // mu
    m.emplace(0x2126, 0xEA);  // ohm sign
    m.emplace(0x2208, 0xEE);  // element of
    m.emplace(0x03D5, 0xED);  // phi symbol
    m.emplace(0x2211, 0xE4);  // n-ary sum
    m.emplace(0x0000, 0x20);  // an empty cell
    return m;
  }();
  return map;
}

}  // namespace

void put_utf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

char32_t cp437_to_unicode(std::uint8_t code) {
  if (code < 0x20) return kLow[code];
  if (code == 0x7F) return 0x2302;
  if (code >= 0x80) return kHigh[code - 0x80];
  return code;
}

int unicode_to_cp437(char32_t u) {
  const auto& m = reverse_map();
  auto it = m.find(u);
  return it == m.end() ? -1 : it->second;
}

std::string cp437(std::string_view utf8_text) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8_text.size()) {
    auto b = static_cast<unsigned char>(utf8_text[i]);
    char32_t u = b;
    int extra = 0;
    if (b >= 0xF0) { u = b & 0x07; extra = 3; }
    else if (b >= 0xE0) { u = b & 0x0F; extra = 2; }
    else if (b >= 0xC0) { u = b & 0x1F; extra = 1; }
    ++i;
    for (int k = 0; k < extra && i < utf8_text.size(); ++k, ++i)
      u = (u << 6) | (static_cast<unsigned char>(utf8_text[i]) & 0x3F);
    int c = u < 0x80 ? static_cast<int>(u) : unicode_to_cp437(u);
    out += static_cast<char>(c < 0 ? '?' : c);
  }
  return out;
}

std::string utf8(std::string_view cp437_text) {
  std::string out;
  for (char ch : cp437_text) {
    char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(ch));
    put_utf8(out, u == 0 ? U' ' : u);
  }
  return out;
}

}  // namespace kvtest
