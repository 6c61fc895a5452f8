// Line mode's text as plain lines.
#include "platform/terminal/line_stream.h"

#include "platform/terminal/charset.h"

namespace kv::platform {

std::string LineStream::text(std::string_view utf8, std::uint8_t attr) {
  std::string out;
  const bool colour = escapes_ && attr != 0x07;
  if (colour) out += style_sgr(attr, style_);
  const std::string ascii = style_.charset == Charset::Utf8 ? std::string() : ascii_text(utf8);
  const std::string_view plain = style_.charset == Charset::Utf8 ? utf8 : ascii;
  for (char c : plain) {
    switch (c) {
      case '\n':
        out += line_end();
        ++row_;
        col_ = 0;
        break;
      case '\r':
        if (escapes_) {
          out += '\r';
          col_ = 0;
        }
        break;
      case '\b':
      case '\a':
        if (escapes_) out += c;
        break;
      default:
        out += c;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++col_;
    }
  }
  if (colour) out += kSgrReset;
  return out;
}

std::string LineStream::clear() {
  std::string out;
  if (col_ > 0) out += line_end();
  col_ = 0;
  row_ = 0;
  valid_ = true;
  return out;
}

std::string LineStream::cursor(int row) {
  std::string out;
  if (!valid_) return out;
  if (row < row_) {
    valid_ = false;
    return out;
  }
  for (; row_ < row; ++row_) out += line_end();
  col_ = 0;
  return out;
}

void LineStream::forget() {
  valid_ = false;
  col_ = 0;
}

}  // namespace kv::platform
