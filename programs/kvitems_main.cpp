// kvitems: reads and writes the menu item file as text, one item a line:
//   LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH
#include <langinfo.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "menu/items.h"
#include "menu/itemtext.h"
#include "platform/files/errtext.h"
#include "platform/files/safefile.h"
#include "platform/host/process.h"

namespace {

constexpr const char* kUsage =
    "usage: kvitems export FILE   print the 28 items of FILE\n"
    "       kvitems import FILE   write FILE from the items on standard input\n"
    "       kvitems import --merge FILE\n"
    "                             change only the items standard input names\n"
    "       kvitems set FILE LETTER NUMBER NAME PATH\n"
    "                             change one item of FILE\n";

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
             "lines and lines that begin with # are skipped; items not named stay empty,\n"
             "or, with --merge, stay as FILE has them.  A byte that is no printable\n"
             "ASCII character is written \\xHH (two hex digits).\n"
             "In a UTF-8 locale the text is UTF-8: letters and signs of code page 437\n"
             "(the menus' characters) are read and written as themselves.\n"
             "KORVANE_ITEMS_UTF8=1 makes it UTF-8 in any locale, 0 or empty never.\n"
             "\n"
             "See man kvitems and man korvane.\n",
             stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Read once, after main has taken the locale from the environment.
kv::ItemCharset charset() {
  static const kv::ItemCharset set = kv::item_charset_of(std::getenv("KORVANE_ITEMS_UTF8"), ::nl_langinfo(CODESET));
  return set;
}

// FILE as a message shows it: the user's name for it, which may hold
// anything.
std::string shown(const char* file) { return kv::platform::err_text(file); }

// A regular file that is there is read or written only when it is an item
// file or empty: anything else would be read as garbage, or lost under
// 4800 scrambled bytes.
bool item_file_or_empty(const char* file) {
  std::array<char, kv::kItemFileSize + 1> image;
  std::size_t got = 0;
  errno = 0;
  const kv::platform::FileRead r =
      kv::platform::read_file_start(file, image.data(), image.size(), got, kv::platform::Links::Follow);
  if (r != kv::platform::FileRead::Ok) {
    const int err = errno;
    const bool opened_other = r == kv::platform::FileRead::Link || r == kv::platform::FileRead::NotRegular;
    std::fprintf(stderr, "kvitems: cannot read %s: %s; left alone\n", shown(file).c_str(),
                 opened_other || err == 0 ? "not a regular file" : std::strerror(err));
    return false;
  }
  const std::string why = kv::item_image_refusal(image.data(), got);
  if (why.empty()) return true;
  std::fprintf(stderr, "kvitems: %s is not an item file (%s); left alone\n", shown(file).c_str(), why.c_str());
  return false;
}

// What stands at FILE: nothing (a new file is made), an item file (or an
// empty one), or something kvitems leaves alone.
enum class Target { Missing, Regular, Refused };

Target check_target(const char* file) {
  struct stat st;
  if (::lstat(file, &st) != 0) {
    if (errno == ENOENT) return Target::Missing;
    std::fprintf(stderr, "kvitems: %s: %s\n", shown(file).c_str(), std::strerror(errno));
    return Target::Refused;
  }
  if (S_ISLNK(st.st_mode) && ::stat(file, &st) != 0) {
    std::fprintf(stderr, "kvitems: %s: a link to nothing; left alone\n", shown(file).c_str());
    return Target::Refused;
  }
  if (!S_ISREG(st.st_mode)) {
    const char* what = S_ISDIR(st.st_mode)    ? "a directory"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                    : "not a regular file";
    std::fprintf(stderr, "kvitems: %s is %s, not an item file; left alone\n", shown(file).c_str(), what);
    return Target::Refused;
  }
  return item_file_or_empty(file) ? Target::Regular : Target::Refused;
}

void write_failed(const char* file, int error) {
  std::fprintf(stderr, "kvitems: cannot write %s: %s; left as it was\n", shown(file).c_str(),
               error ? std::strerror(error) : "unknown error");
}

int export_items(const char* file) {
  if (check_target(file) == Target::Refused) return 1;
  std::array<char, kv::kItemFileSize> buf;
  std::array<char*, kv::kItemTableSize> ar_ptr;
  if (kv::item_file_read(file, buf.data(), ar_ptr.data()) != kv::ItemRead::Ok) {
    std::fprintf(stderr, "kvitems: cannot read %s\n", shown(file).c_str());
    return 1;
  }
  std::fputs(kv::export_item_text(buf.data(), charset()).c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// Prints why `items` refused its last line.
void refused(const kv::ItemTextImport& items, const char* file) {
  const std::string_view why = items.refusal();
  std::string where = "line " + std::to_string(items.line());
  if (items.column() > 0) where += ", column " + std::to_string(items.column());
  const bool hint = charset() == kv::ItemCharset::Ascii && why == "characters must be 0x20 to 0x7E";
  std::fprintf(stderr, "kvitems: %s: %.*s%s; %s left as it was\n", where.c_str(), static_cast<int>(why.size()),
               why.data(), hint ? " (or \\xHH; KORVANE_ITEMS_UTF8=1 takes UTF-8 letters)" : "", shown(file).c_str());
}

// One line of standard input, without its newline; at most one byte more
// than the longest line an import takes, so that no line is held whole.
enum class LineRead { Line, End, Error };
LineRead read_line(std::string& line) {
  line.clear();
  for (;;) {
    const int c = std::getc(stdin);
    if (c == EOF) return std::ferror(stdin) ? LineRead::Error : line.empty() ? LineRead::End : LineRead::Line;
    if (c == '\n') return LineRead::Line;
    line += static_cast<char>(c);
    if (line.size() > kv::kMaxItemLine) return LineRead::Line;  // refused by take
  }
}

// The block to change: FILE's items, or an empty block for a new file.
bool current_items(const char* file, Target target, kv::ItemBlock& block) {
  block.fill(0);
  if (target == Target::Missing) return true;
  std::array<char*, kv::kItemTableSize> ar_ptr;
  if (kv::item_file_read(file, block.data(), ar_ptr.data()) != kv::ItemRead::Ok) {
    std::fprintf(stderr, "kvitems: cannot read %s; left as it was\n", shown(file).c_str());
    return false;
  }
  return true;
}

// Writes the items `items` named onto FILE as it is on disk then (another
// session's save meanwhile is kept), the others as they were.
int merge_items(const char* file, Target target, const kv::ItemTextImport& items) {
  kv::ItemBlock block;
  if (!current_items(file, target, block)) return 1;
  kv::ItemMarks marks;
  for (int i = 0; i < kv::kNameSlots; ++i) {
    if (!items.named()[static_cast<std::size_t>(i)]) continue;
    for (const int index : {i, kv::kNameSlots + i}) {
      std::memcpy(block.data() + kv::slot_offset(index), items.block().data() + kv::slot_offset(index),
                  static_cast<std::size_t>(kv::slot_size(index)));
      marks.set(static_cast<std::size_t>(index));
    }
  }
  const kv::ItemSaveReport r = kv::item_file_merge(file, block.data(), marks);
  if (r.result != kv::ItemSave::Ok) {
    write_failed(file, r.error);
    return 1;
  }
  return 0;
}

int import_items(const char* file, bool merge) {
  const Target target = check_target(file);
  if (target == Target::Refused) return 1;
  kv::ItemTextImport items(charset());
  std::string line;
  for (;;) {
    const LineRead got = read_line(line);
    if (got == LineRead::End) break;
    if (got == LineRead::Error) {
      std::fprintf(stderr, "kvitems: cannot read standard input; %s left as it was\n", shown(file).c_str());
      return 1;
    }
    if (!items.take(line)) {
      refused(items, file);
      return 1;
    }
  }
  if (merge) return merge_items(file, target, items);
  const kv::ItemSaveReport r = kv::item_file_write(file, items.block().data());
  if (r.result != kv::ItemSave::Ok) {
    write_failed(file, r.error);
    return 1;
  }
  if (const std::size_t empty = kv::kNameSlots - items.named().count(); empty > 0)
    std::fprintf(stderr, "kvitems: %zu of %d items left empty (import --merge keeps the items not named)\n",
                 empty, kv::kNameSlots);
  return 0;
}

int set_item(const char* file, const char* letter, const char* number, const char* name, const char* path) {
  const Target target = check_target(file);
  if (target == Target::Refused) return 1;
  for (const char* field : {letter, number, name, path})
    if (std::strpbrk(field, "\t\n")) {
      std::fprintf(stderr, "kvitems: a tab or a newline cannot be stored (write \\x09, \\x0a); %s left as it was\n",
                   shown(file).c_str());
      return 1;
    }
  kv::ItemTextImport items(charset());
  const std::string line = std::string(letter) + "\t" + number + "\t" + name + "\t" + path;
  if (!items.take(line)) {
    const std::string_view why = items.refusal();
    std::fprintf(stderr, "kvitems: %.*s; %s left as it was\n", static_cast<int>(why.size()), why.data(),
                 shown(file).c_str());
    return 1;
  }
  return merge_items(file, target, items);
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit is a failed write, reported, not the end of kvitems.
  kv::platform::ignore_file_size_signal();
  // The character set of the text: the locale's.
  std::setlocale(LC_CTYPE, "");
  if (argc >= 2 && std::string_view(argv[1]) == "--help") return help();
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    std::fputs("kvitems (Korvane) " KV_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc < 3) return usage();
  const std::string_view cmd = argv[1];
  if (cmd == "export" && argc == 3) return export_items(argv[2]);
  if (cmd == "import" && argc == 3) return import_items(argv[2], false);
  if (cmd == "import" && argc == 4 && std::string_view(argv[2]) == "--merge") return import_items(argv[3], true);
  if (cmd == "set" && argc == 7) return set_item(argv[2], argv[3], argv[4], argv[5], argv[6]);
  return usage();
}
