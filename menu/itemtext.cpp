// The item file's text form: checking and storing lines, and writing them.
#include "menu/itemtext.h"

#include <cstring>
#include <vector>

namespace kv {

namespace {

// A slot holds its text and the zero byte.
constexpr std::size_t kMaxName = kNameSlotSize - 1;
constexpr std::size_t kMaxPath = kPathSlotSize - 1;

bool printable(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace

bool ItemTextImport::take(std::string_view line) {
  if (!refusal_.empty()) return false;
  ++line_;
  if (line.empty() || line[0] == '#') return true;
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  const auto refuse = [this](std::string_view why) {
    refusal_ = why;
    return false;
  };
  if (fields.size() != 4) return refuse("expected LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH");
  if (fields[0].size() != 1 || fields[0][0] < 'A' || fields[0][0] > 'D')
    return refuse("listing must be one of A, B, C, D");
  if (fields[1].size() != 1 || fields[1][0] < '1' || fields[1][0] > '7')
    return refuse("item number must be 1 to 7");
  const std::string_view name = fields[2], path = fields[3];
  if (!printable(name) || !printable(path)) return refuse("characters must be 0x20 to 0x7E");
  if (name.size() > kMaxName) return refuse("name longer than 37 characters");
  if (path.size() > kMaxPath) return refuse("path data longer than 127 characters");
  const int l = fields[0][0] - 'A', n = fields[1][0] - '0';
  const int item = name_index(l, n);
  if (seen_[item]) return refuse("item named twice");
  seen_[item] = true;
  std::memcpy(block_.data() + slot_offset(name_index(l, n)), name.data(), name.size());
  std::memcpy(block_.data() + slot_offset(path_index(l, n)), path.data(), path.size());
  return true;
}

ItemTextResult import_item_text(std::string_view text, ItemBlock& block) {
  ItemTextImport items;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    if (!items.take(text.substr(0, nl))) return {items.line(), items.refusal()};
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  block = items.block();
  return {};
}

std::string export_item_text(const char* buf) {
  const auto text = [buf](int index) {
    const char* slot = buf + slot_offset(index);
    return std::string_view(slot, strnlen(slot, slot_size(index)));
  };
  std::string out;
  for (int l = 0; l < kListings; ++l)
    for (int n = 1; n <= kItemsPerListing; ++n) {
      out += static_cast<char>('A' + l);
      out += '\t';
      out += static_cast<char>('0' + n);
      out += '\t';
      out += text(name_index(l, n));
      out += '\t';
      out += text(path_index(l, n));
      out += '\n';
    }
  return out;
}

}  // namespace kv
