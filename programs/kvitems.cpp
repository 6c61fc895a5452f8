// kvitems: reads and writes the menu item file as text, one item a line:
//   LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH
#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "menu/items.h"

namespace {

// A slot holds its text and the zero byte.
constexpr std::size_t kMaxName = kv::kNameSlotSize - 1;
constexpr std::size_t kMaxPath = kv::kPathSlotSize - 1;

constexpr const char* kUsage =
    "usage: kvitems export FILE   print the 28 items of FILE\n"
    "       kvitems import FILE   write FILE from the items on standard input\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int help() {
  std::fputs(kUsage, stdout);
  std::fputs("       kvitems --help | --version\n"
             "FILE is a menu item file (ACCSD15.DAT in a Korvane home directory).\n"
             "One item a line: LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH, LETTER the listing\n"
             "(A the main menu, B to D the sub-menus), NUMBER the item (1 to 7), NAME\n"
             "up to 37 characters, PATH the path data, up to 127.  On import, empty\n"
             "lines and lines that begin with # are skipped; items not named stay empty.\n"
             "\n"
             "See man korvane.\n",
             stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int export_items(const char* file) {
  std::array<char, kv::kItemFileSize> buf;
  std::array<char*, kv::kItemTableSize> ar_ptr;
  if (kv::item_file_read(file, buf.data(), ar_ptr.data()) != kv::ItemRead::Ok) {
    std::fprintf(stderr, "kvitems: cannot read %s\n", file);
    return 1;
  }
  for (int l = 0; l < kv::kListings; ++l)
    for (int n = 1; n <= kv::kItemsPerListing; ++n)
      std::printf("%c\t%d\t%s\t%s\n", 'A' + l, n, ar_ptr[kv::name_index(l, n)],
                  ar_ptr[kv::path_index(l, n)]);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

bool printable(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// Checks one item line and stores it; an error text when it is refused.
std::string take_line(std::string_view line, char* buf, std::array<bool, kv::kNameSlots>& seen) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 4) return "expected LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH";
  if (fields[0].size() != 1 || fields[0][0] < 'A' || fields[0][0] > 'D')
    return "listing must be one of A, B, C, D";
  if (fields[1].size() != 1 || fields[1][0] < '1' || fields[1][0] > '7')
    return "item number must be 1 to 7";
  std::string_view name = fields[2], path = fields[3];
  if (!printable(name) || !printable(path)) return "characters must be 0x20 to 0x7E";
  if (name.size() > kMaxName) return "name longer than 37 characters";
  if (path.size() > kMaxPath) return "path data longer than 127 characters";
  int l = fields[0][0] - 'A', n = fields[1][0] - '0';
  int item = kv::name_index(l, n);
  if (seen[item]) return "item named twice";
  seen[item] = true;
  std::memcpy(buf + kv::slot_offset(kv::name_index(l, n)), name.data(), name.size());
  std::memcpy(buf + kv::slot_offset(kv::path_index(l, n)), path.data(), path.size());
  return {};
}

int import_items(const char* file) {
  // Items the input does not name stay empty.
  std::array<char, kv::kItemFileSize> buf{};
  std::array<bool, kv::kNameSlots> seen{};
  std::string line;
  int number = 0;
  while (std::getline(std::cin, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::string error = take_line(line, buf.data(), seen);
    if (!error.empty()) {
      std::fprintf(stderr, "kvitems: line %d: %s; %s left as it was\n", number, error.c_str(), file);
      return 1;
    }
  }
  if (std::cin.bad()) {
    std::fprintf(stderr, "kvitems: cannot read standard input; %s left as it was\n", file);
    return 1;
  }
  if (kv::item_file_write(file, buf.data()) != kv::ItemSave::Ok) {
    std::fprintf(stderr, "kvitems: cannot write %s; left as it was\n", file);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--help") return help();
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    std::fputs("kvitems (Korvane) " KV_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 3) return usage();
  std::string_view cmd = argv[1];
  if (cmd == "export") return export_items(argv[2]);
  if (cmd == "import") return import_items(argv[2]);
  return usage();
}
