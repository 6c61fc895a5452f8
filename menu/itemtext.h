// The item file's text form, one item a line:
//   LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH
// Pure: the kvitems tool reads and writes it, the tests drive it directly.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "menu/items.h"

namespace kv {

using ItemBlock = std::array<char, kItemFileSize>;

// Takes item lines one at a time into an item block of its own; items no
// line names stay empty.  Blank lines and lines beginning with '#' are
// skipped but counted.  The first refused line stops it: nothing of that
// line is stored, and no further line is taken.
class ItemTextImport {
 public:
  // `line` comes without its newline.  False when it is refused.
  bool take(std::string_view line);
  // The number of the last line taken (1 for the first).
  int line() const { return line_; }
  // Why the last line was refused; empty while none was.
  std::string_view refusal() const { return refusal_; }
  const ItemBlock& block() const { return block_; }

 private:
  ItemBlock block_{};
  std::array<bool, kNameSlots> seen_{};
  int line_ = 0;
  std::string_view refusal_;
};

struct ItemTextResult {
  int line = 0;              // the refused line, 0 when the text was accepted
  std::string_view refusal;  // why it was refused
  bool accepted() const { return line == 0; }
};
// Imports a whole text of lines ending in '\n' (the last may lack it) into
// `block`, which is written only when the whole text is accepted.
ItemTextResult import_item_text(std::string_view text, ItemBlock& block);

// The 28 lines of a block whose slots hold their texts, listing A item 1 first.
std::string export_item_text(const char* buf);

}  // namespace kv
