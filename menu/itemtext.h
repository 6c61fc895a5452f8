// The item file's text form, one item a line:
//   LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH
// Pure: the kvitems tool reads and writes it, the tests drive it directly.
//
// A byte of item data that the text cannot show as it is stands as \xHH
// (two hex digits): every control character always, and every byte from
// 0x80 up unless the text is UTF-8, where those are the code page 437
// letters and signs they show as in the menus.  Any other backslash is
// itself, so DOS paths read as they are written.
#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

#include "menu/items.h"

namespace kv {

using ItemBlock = std::array<char, kItemFileSize>;

// The longest line an import takes: every byte of the longest name and
// path written as an escape.
constexpr std::size_t kMaxItemLine = 4 + 4 * (kNameSlotSize - 1) + 1 + 4 * (kPathSlotSize - 1);

// Whether the text's bytes from 0x80 up are UTF-8 (code page 437 letters
// mapped both ways) or only escapes.
enum class ItemCharset { Ascii, Utf8 };
// UTF-8 where the locale's character set (nl_langinfo(CODESET)) is; the
// setting KORVANE_ITEMS_UTF8 overrides it: 1 on, 0 or empty off.  Both are
// null when unknown or unset.
ItemCharset item_charset_of(const char* setting, const char* codeset);

// Takes item lines one at a time into an item block of its own; items no
// line names stay empty.  Blank lines and lines beginning with '#' are
// skipped but counted.  The first refused line stops it: nothing of that
// line is stored, and no further line is taken.
class ItemTextImport {
 public:
  explicit ItemTextImport(ItemCharset charset = ItemCharset::Ascii) : charset_(charset) {}
  // `line` comes without its newline.  False when it is refused.
  bool take(std::string_view line);
  // The number of the last line taken (1 for the first).
  int line() const { return line_; }
  // Why the last line was refused; empty while none was.
  std::string_view refusal() const { return refusal_; }
  // The 1-based byte column of the refused character, 0 when the refusal
  // is of the line as a whole.
  std::size_t column() const { return column_; }
  const ItemBlock& block() const { return block_; }
  // Which items (name indexes 0..27) a line named.
  const std::bitset<kNameSlots>& named() const { return seen_; }

 private:
  bool store(std::string_view field, std::size_t at, std::string& out);
  ItemCharset charset_;
  ItemBlock block_{};
  std::bitset<kNameSlots> seen_;
  int line_ = 0;
  std::size_t column_ = 0;
  std::string_view refusal_;
};

// The 28 lines of a block whose slots hold their texts, listing A item 1 first.
std::string export_item_text(const char* buf, ItemCharset charset = ItemCharset::Ascii);

}  // namespace kv
