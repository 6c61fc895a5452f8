// kvitems: reads and writes the menu item file as text, one item a line:
//   LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH
#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "menu/items.h"
#include "menu/itemtext.h"

namespace {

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
  std::fputs(kv::export_item_text(buf.data()).c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

int import_items(const char* file) {
  // Items the input does not name stay empty.
  kv::ItemTextImport items;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!items.take(line)) {
      const std::string_view why = items.refusal();
      std::fprintf(stderr, "kvitems: line %d: %.*s; %s left as it was\n", items.line(),
                   static_cast<int>(why.size()), why.data(), file);
      return 1;
    }
  }
  if (std::cin.bad()) {
    std::fprintf(stderr, "kvitems: cannot read standard input; %s left as it was\n", file);
    return 1;
  }
  if (kv::item_file_write(file, items.block().data()) != kv::ItemSave::Ok) {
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
