// The editor over the fake terminal: keys of any kind into the edit
// cycles, the save question answered at the end.  The item table keeps
// pointing into its block, and every text in it is what the input
// filters accept (printable characters, within the field's length, ended
// inside its slot); the item file stays 4800 bytes with nothing left
// beside it; and whenever no change waits to be saved, the table holds
// exactly what the file holds.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/console.h"
#include "editor/editor.h"
#include "menu/items.h"
#include "menu/menu.h"
#include "tests/fakes/fake_term.h"
#include "tests/fuzz/fuzz.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNameMax = 37;  // the name filter's length
constexpr int kPathMax = 126;  // the path filter's length
// Keys read after the input ran out, before the answer to a save question.
constexpr int kEscapesAtTheEnd = 24;

// Keys for the control bytes of the input: the editor's own keys.
constexpr int kControlKeys[] = {kv::kKeyEnter, kv::kKeyEsc, 8, kv::kKeyLeft, kv::kKeyF1,
                                kv::kKeyUp,    kv::kKeyDown, kv::kKeyRight};
// Whole inputs for the bytes from 0x80 on, so that deep cycles are reached.
constexpr std::string_view kWords[] = {"EXIT", "exit", "ABORT", "CYCLE4", "DELETE", "delete", "A", "B", "C",
                                       "D",    "1",    "2",     "7",      "8",      "9",      "0"};

struct Fixture {
  std::string dir;       // the home, current while the editor runs
  int start_dir = -1;    // the directory the fuzzer runs in, for its own files
  std::string original;  // the item file's bytes
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    char tmpl[] = "/dev/shm/kv-fuzz-editor-XXXXXX";
    char tmpl2[] = "/tmp/kv-fuzz-editor-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) made = ::mkdtemp(tmpl2);
    out.start_dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!made || out.start_dir < 0) std::abort();
    out.dir = made;
    static std::string to_remove = made;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(to_remove, ec);
    });
    auto buf = std::make_unique<char[]>(kv::kItemFileSize);
    std::array<char*, kv::kItemTableSize> table{};
    kv::item_table_init(buf.get(), table.data());
    for (int l = 0; l < kv::kListings; ++l)
      for (int n = 1; n <= kv::kItemsPerListing; ++n) {
        const std::string key = std::string(1, static_cast<char>('A' + l)) + std::to_string(n);
        std::strcpy(table[kv::name_index(l, n)], ("Program " + key).c_str());
        std::strcpy(table[kv::path_index(l, n)], ("PROG" + key + ".EXE /x").c_str());
      }
    out.original.resize(kv::kItemFileSize);
    kv::item_file_image(buf.get(), out.original.data());
    kv::set_params(kv::kMainAccessor);
    return out;
  }();
  return f;
}

std::string item_path() { return fixture().dir + "/" + kv::kItemFile; }

void put_file(const std::string& bytes) {
  FILE* f = std::fopen(item_path().c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
}

std::string file_bytes() {
  std::string out;
  FILE* f = std::fopen(item_path().c_str(), "rb");
  if (!f) return out;
  char chunk[8192];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) out.append(chunk, n);
  std::fclose(f);
  return out;
}

void queue_input(const std::uint8_t* data, std::size_t size) {
  std::vector<int> codes;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b < 0x20) {
      codes.push_back(kControlKeys[b % std::size(kControlKeys)]);
    } else if (b < 0x7F) {
      codes.push_back(b);
    } else {
      for (char c : kWords[b % std::size(kWords)]) codes.push_back(static_cast<unsigned char>(c));
      codes.push_back(kv::kKeyEnter);
    }
  }
  fake::queue_keys(codes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& fx = fixture();
  if (size == 0) return 0;
  const char answer = data[0] & 1 ? 'Y' : 'N';
  fake::reset();
  put_file(fx.original);
  auto buf = std::make_unique<char[]>(kv::kItemFileSize);
  std::array<char*, kv::kItemTableSize> ar_ptr{};
  KV_FUZZ_CHECK(kv::item_file_read(item_path().c_str(), buf.get(), ar_ptr.data()) == kv::ItemRead::Ok);
  kv::itm_changed.reset();
  kv::menu.cur_ybase = kv::kFirstRow;
  queue_input(data + 1, size - 1);
  // Once the input is out: Esc until the editor is left, then the answer.
  int escapes = 0;
  const auto refill = [&] {
    fake::Term& t = fake::term();
    if (!t.keys.empty()) return;
    t.keys.push_back(fake::key_of(escapes++ < kEscapesAtTheEnd ? kv::kKeyEsc : answer));
  };
  fake::term().on_no_key = refill;
  fake::term().on_read_key = refill;
  // The editor saves in the current directory, as a menu in its home.
  if (::chdir(fx.dir.c_str()) != 0) std::abort();
  kv::Accs_Edit(ar_ptr.data(), buf.get());
  if (::fchdir(fx.start_dir) != 0) std::abort();

  for (int i = 0; i < kv::kItemTableSize; ++i) {
    char* const slot = buf.get() + kv::slot_offset(i);
    KV_FUZZ_CHECK(ar_ptr[static_cast<std::size_t>(i)] == slot);
    const void* end = std::memchr(slot, '\0', static_cast<std::size_t>(kv::slot_size(i)));
    KV_FUZZ_CHECK(end != nullptr);
    const std::string_view text(slot, static_cast<const char*>(end) - slot);
    KV_FUZZ_CHECK(static_cast<int>(text.size()) <= (i < kv::kNameSlots ? kNameMax : kPathMax));
    for (unsigned char c : text) KV_FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
  }
  const std::string bytes = file_bytes();
  KV_FUZZ_CHECK(bytes.size() == kv::kItemFileSize);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(fx.dir)) ++entries;
  KV_FUZZ_CHECK(entries == 1);
  if (kv::itm_changed.none()) {
    auto disk = std::make_unique<char[]>(kv::kItemFileSize);
    std::array<char*, kv::kItemTableSize> disk_ptr{};
    KV_FUZZ_CHECK(kv::item_file_read(item_path().c_str(), disk.get(), disk_ptr.data()) == kv::ItemRead::Ok);
    for (int i = 0; i < kv::kItemTableSize; ++i)
      KV_FUZZ_CHECK(std::strcmp(disk_ptr[static_cast<std::size_t>(i)], ar_ptr[static_cast<std::size_t>(i)]) == 0);
  }
  return 0;
}
