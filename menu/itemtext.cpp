// The item file's text form: checking and storing lines, and writing them.
#include "menu/itemtext.h"

#include <cstring>
#include <vector>

#include "platform/pc/cp437.h"

namespace kv {

namespace {

// A slot holds its text and the zero byte.
constexpr std::size_t kMaxName = kNameSlotSize - 1;
constexpr std::size_t kMaxPath = kPathSlotSize - 1;
static_assert(kMaxItemLine == 661);

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of an escape \xHH at the start of `s`, or -1 when none stands there.
int escape_at(std::string_view s) {
  if (s.size() < 4 || s[0] != '\\' || s[1] != 'x') return -1;
  const int hi = hex_value(s[2]), lo = hex_value(s[3]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// One UTF-8 character at the start of `s`: its code point and length, or
// length 0 when the bytes are no well-formed character.
struct Utf8Char {
  char32_t cp;
  std::size_t len;
};
Utf8Char utf8_at(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  std::size_t len;
  char32_t cp, least;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, cp = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, cp = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, cp = b & 0x07, least = 0x10000;
  } else {
    return {0, 0};
  }
  if (s.size() < len) return {0, 0};
  for (std::size_t i = 1; i < len; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, len};
}

void append_escape(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

// A stored byte the file cannot hold: the zero that ends a text, and the
// one that the scramble turns into that zero.
bool storable(int byte) { return byte != 0 && byte != kScrambleOffset; }

}  // namespace

bool ItemTextImport::store(std::string_view field, std::size_t at, std::string& out) {
  const auto refuse = [&](std::size_t i, std::string_view why) {
    refusal_ = why;
    column_ = at + i + 1;
    return false;
  };
  for (std::size_t i = 0; i < field.size();) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (const int byte = escape_at(field.substr(i)); byte >= 0) {
      if (!storable(byte)) return refuse(i, "bytes 0x00 and 0xB5 cannot be stored");
      out += static_cast<char>(byte);
      i += 4;
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
      ++i;
    } else if (c >= 0x80 && charset_ == ItemCharset::Utf8) {
      const Utf8Char u = utf8_at(field.substr(i));
      if (u.len == 0) return refuse(i, "not UTF-8");
      const int code = platform::unicode_to_cp437(u.cp);
      if (code < 0x80) return refuse(i, "character not in code page 437");
      if (!storable(code)) return refuse(i, "bytes 0x00 and 0xB5 cannot be stored");
      out += static_cast<char>(code);
      i += u.len;
    } else {
      return refuse(i, charset_ == ItemCharset::Utf8 ? "control characters must be written \\xHH"
                                                     : "characters must be 0x20 to 0x7E");
    }
  }
  return true;
}

bool ItemTextImport::take(std::string_view line) {
  if (!refusal_.empty()) return false;
  ++line_;
  const auto refuse = [this](std::string_view why) {
    refusal_ = why;
    column_ = 0;
    return false;
  };
  if (line.size() > kMaxItemLine) return refuse("line longer than 661 bytes");
  if (line.empty() || line[0] == '#') return true;
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 4) return refuse("expected LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH");
  if (fields[0].size() != 1 || fields[0][0] < 'A' || fields[0][0] > 'D')
    return refuse("listing must be one of A, B, C, D");
  if (fields[1].size() != 1 || fields[1][0] < '1' || fields[1][0] > '7')
    return refuse("item number must be 1 to 7");
  std::string name, path;
  const auto column_of = [line](std::string_view field) {
    return static_cast<std::size_t>(field.data() - line.data());
  };
  if (!store(fields[2], column_of(fields[2]), name) || !store(fields[3], column_of(fields[3]), path))
    return false;
  if (name.size() > kMaxName) return refuse("name longer than 37 characters");
  if (path.size() > kMaxPath) return refuse("path data longer than 127 characters");
  const int l = fields[0][0] - 'A', n = fields[1][0] - '0';
  const int item = name_index(l, n);
  if (seen_[static_cast<std::size_t>(item)]) return refuse("item named twice");
  seen_[static_cast<std::size_t>(item)] = true;
  std::memcpy(block_.data() + slot_offset(name_index(l, n)), name.data(), name.size());
  std::memcpy(block_.data() + slot_offset(path_index(l, n)), path.data(), path.size());
  return true;
}

std::string export_item_text(const char* buf, ItemCharset charset) {
  std::string out;
  const auto put = [&](int index) {
    const char* slot = buf + slot_offset(index);
    const std::string_view text(slot, strnlen(slot, slot_size(index)));
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b == '\\' && escape_at(text.substr(i)) >= 0)
        append_escape(out, b);  // a backslash that would read as an escape
      else if (b >= 0x20 && b <= 0x7E)
        out += static_cast<char>(b);
      else if (b == 0xFF && charset == ItemCharset::Utf8)
        out += "\xC2\xA0";  // the no-break space, which the screen shows as a blank
      else if (b >= 0x80 && charset == ItemCharset::Utf8)
        out += platform::cp437_utf8(b);
      else
        append_escape(out, b);
    }
  };
  for (int l = 0; l < kListings; ++l)
    for (int n = 1; n <= kItemsPerListing; ++n) {
      out += static_cast<char>('A' + l);
      out += '\t';
      out += static_cast<char>('0' + n);
      out += '\t';
      put(name_index(l, n));
      out += '\t';
      put(path_index(l, n));
      out += '\n';
    }
  return out;
}

ItemCharset item_charset_of(const char* setting, const char* codeset) {
  if (setting != nullptr) {
    const std::string_view v = setting;
    if (v == "1") return ItemCharset::Utf8;
    if (v.empty() || v == "0") return ItemCharset::Ascii;
  }
  const std::string_view set = codeset != nullptr ? codeset : "";
  return set == "UTF-8" || set == "utf8" ? ItemCharset::Utf8 : ItemCharset::Ascii;
}

}  // namespace kv
