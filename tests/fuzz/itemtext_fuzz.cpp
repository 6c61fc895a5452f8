// kvitems import: a text it accepts comes back through export as the same
// items; a text it refuses is refused at its first bad line, and nothing
// after that line is taken.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "menu/itemtext.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/item_lines.h"

namespace {

constexpr std::string_view kRefusals[] = {
    "expected LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH", "listing must be one of A, B, C, D",
    "item number must be 1 to 7", "characters must be 0x20 to 0x7E",
    "name longer than 37 characters", "path data longer than 127 characters",
    "item named twice", "line longer than 661 bytes", "bytes 0x00 and 0xB5 cannot be stored",
    "not UTF-8", "character not in code page 437", "control characters must be written \\xHH"};

// The text before line `n` (1 for the first).
std::string_view lines_before(std::string_view text, int n) {
  std::size_t end = 0;
  for (int i = 1; i < n; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

using kvfuzz::take_lines;

// The properties for one text form.
void check(std::string_view text, kv::ItemCharset cs) {
  kv::ItemTextImport items(cs);
  if (!take_lines(text, items)) {
    const int refused = items.line();
    KV_FUZZ_CHECK(std::find(std::begin(kRefusals), std::end(kRefusals), items.refusal()) !=
                  std::end(kRefusals));
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    KV_FUZZ_CHECK(refused >= 1 && refused <= lines);
    // Every line before the refused one is taken.
    kv::ItemTextImport prefix(cs);
    KV_FUZZ_CHECK(take_lines(lines_before(text, refused), prefix));
    // After it nothing more is taken.
    KV_FUZZ_CHECK(!items.take("A\t1\tname\tpath") && items.line() == refused);
    return;
  }
  KV_FUZZ_CHECK(items.refusal().empty());
  const kv::ItemBlock& block = items.block();

  // Every slot's text ends inside the slot; the rest of the block is zero.
  for (int i = 0; i < kv::kItemTableSize; ++i)
    KV_FUZZ_CHECK(std::memchr(block.data() + kv::slot_offset(i), 0, kv::slot_size(i)));
  const char* past = std::as_const(block).data() + kv::slot_offset(kv::kItemTableSize - 1) + kv::slot_size(kv::kItemTableSize - 1);
  KV_FUZZ_CHECK(std::all_of(past, std::as_const(block).data() + block.size(), [](char c) { return c == 0; }));

  const std::string exported = kv::export_item_text(block.data(), cs);
  kv::ItemTextImport again(cs);
  KV_FUZZ_CHECK(take_lines(exported, again));
  KV_FUZZ_CHECK(again.block() == block);
  KV_FUZZ_CHECK(kv::export_item_text(again.block().data(), cs) == exported);

  // Through the file's scrambled image and back, as kvitems export reads it.
  kv::ItemBlock image, loaded;
  std::array<char*, kv::kItemTableSize> ar_ptr;
  kv::item_file_image(block.data(), image.data());
  kv::item_table_init(loaded.data(), ar_ptr.data());
  loaded = image;
  kv::item_block_loaded(loaded.data(), loaded.size());
  KV_FUZZ_CHECK(loaded == block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, kv::ItemCharset::Ascii);
  check(text, kv::ItemCharset::Utf8);
  return 0;
}
