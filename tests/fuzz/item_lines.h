// An item text given to an import a line at a time, as kvitems import
// reads standard input.
#pragma once
#include <algorithm>
#include <string_view>

#include "menu/itemtext.h"

namespace kvfuzz {

// Gives `items` the lines of `text` (each ending in '\n', the last may lack
// it) until one is refused; false then.
inline bool take_lines(std::string_view text, kv::ItemTextImport& items) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = std::min(text.find('\n', start), text.size());
    if (!items.take(text.substr(start, nl - start))) return false;
    start = nl + 1;
  }
  return true;
}

}  // namespace kvfuzz
