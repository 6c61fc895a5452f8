// The item file: whatever bytes it holds, loading makes a table whose texts
// end inside their slots, saving that table and loading it again gives the
// same block, and its text form gives back its texts when they are printable.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "menu/items.h"
#include "menu/itemtext.h"
#include "tests/fuzz/fuzz.h"

namespace {

// A block and its table on the heap, exactly kItemFileSize bytes, so that
// a write past the block shows.
struct Loaded {
  std::unique_ptr<char[]> buf = std::make_unique<char[]>(kv::kItemFileSize);
  std::array<char*, kv::kItemTableSize> ar_ptr{};
};

// As item_file_read does with the file's first kItemFileSize bytes.
void load(const char* bytes, std::size_t n, Loaded& out) {
  kv::item_table_init(out.buf.get(), out.ar_ptr.data());
  const std::size_t got = std::min(n, kv::kItemFileSize);
  std::memcpy(out.buf.get(), bytes, got);
  kv::item_block_loaded(out.buf.get(), got);
}

bool printable(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Loaded first;
  load(reinterpret_cast<const char*>(data), size, first);
  bool all_printable = true;
  for (int i = 0; i < kv::kItemTableSize; ++i) {
    KV_FUZZ_CHECK(first.ar_ptr[i] == first.buf.get() + kv::slot_offset(i));
    const std::size_t len = strnlen(first.ar_ptr[i], kv::slot_size(i));
    KV_FUZZ_CHECK(len < static_cast<std::size_t>(kv::slot_size(i)));
    all_printable = all_printable && printable(std::string_view(first.ar_ptr[i], len));
  }

  auto image = std::make_unique<char[]>(kv::kItemFileSize);
  kv::item_file_image(first.buf.get(), image.get());
  Loaded second;
  load(image.get(), kv::kItemFileSize, second);
  KV_FUZZ_CHECK(std::memcmp(first.buf.get(), second.buf.get(), kv::kItemFileSize) == 0);
  // And saving that gives the same file again.
  auto image2 = std::make_unique<char[]>(kv::kItemFileSize);
  kv::item_file_image(second.buf.get(), image2.get());
  KV_FUZZ_CHECK(std::memcmp(image.get(), image2.get(), kv::kItemFileSize) == 0);

  // Export and import again: the same texts in every slot.  (Texts with
  // control characters have no faithful text form: a newline in one ends
  // its line, and what follows may even pass as blank or comment lines.)
  const std::string text = kv::export_item_text(first.buf.get());
  kv::ItemBlock again{};
  const kv::ItemTextResult r = kv::import_item_text(text, again);
  if (!all_printable) return 0;
  KV_FUZZ_CHECK(r.accepted());
  for (int i = 0; i < kv::kItemTableSize; ++i)
    KV_FUZZ_CHECK(std::strcmp(first.ar_ptr[i], again.data() + kv::slot_offset(i)) == 0);
  return 0;
}
