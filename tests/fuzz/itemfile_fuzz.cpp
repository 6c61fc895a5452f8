// The item file: whatever bytes it holds, loading makes a table whose texts
// end inside their slots, saving that table and loading it again gives the
// same block, and its text form gives back its texts exactly.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "menu/items.h"
#include "menu/itemtext.h"
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/item_lines.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Loaded first;
  load(reinterpret_cast<const char*>(data), size, first);
  for (int i = 0; i < kv::kItemTableSize; ++i) {
    KV_FUZZ_CHECK(first.ar_ptr[i] == first.buf.get() + kv::slot_offset(i));
    const std::size_t len = strnlen(first.ar_ptr[i], kv::slot_size(i));
    KV_FUZZ_CHECK(len < static_cast<std::size_t>(kv::slot_size(i)));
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

  // Export and import again, in either text form: the same texts in every
  // slot, control characters and bytes from 0x80 up included (a loaded
  // block never holds the byte that is stored as zero).
  for (const kv::ItemCharset cs : {kv::ItemCharset::Ascii, kv::ItemCharset::Utf8}) {
    const std::string text = kv::export_item_text(first.buf.get(), cs);
    KV_FUZZ_CHECK(text.find('\r') == std::string::npos);
    kv::ItemTextImport again(cs);
    KV_FUZZ_CHECK(kvfuzz::take_lines(text, again));
    for (int i = 0; i < kv::kItemTableSize; ++i)
      KV_FUZZ_CHECK(std::strcmp(first.ar_ptr[i], again.block().data() + kv::slot_offset(i)) == 0);
  }
  return 0;
}
