// Outside text made safe for an error line.
#include "platform/files/errtext.h"

namespace kv::platform {

namespace {

unsigned char byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// The length of the well-formed UTF-8 character at the start of `s` that
// is no C1 control, 0 when there is none.
std::size_t utf8_letter(std::string_view s) {
  const unsigned char b = byte_at(s, 0);
  std::size_t len;
  char32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, cp = b & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte_at(s, i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte_at(s, i) & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp <= 0x9F) return 0;  // a C1 control

  return len;
}

bool hex_digit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void put_escape(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

}  // namespace

std::string err_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = byte_at(text, i);
    if (b >= 0x20 && b < 0x7F) {
      const bool reads_as_escape = b == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                                   hex_digit(byte_at(text, i + 2)) && hex_digit(byte_at(text, i + 3));
      if (reads_as_escape) put_escape(out, b);
      else out += static_cast<char>(b);
      ++i;
    } else if (const std::size_t len = b >= 0x80 ? utf8_letter(text.substr(i)) : 0; len > 0) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      put_escape(out, b);
      ++i;
    }
  }
  return out;
}

}  // namespace kv::platform
