// The accessor editor end to end: the loader and the menus run in a
// pseudo-terminal on a home directory of their own, the keyboard drives
// Ctrl-E and the edit cycles, the screen and the item file are read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/harness/golden.h"
#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Pty;
namespace keys = kvtest::keys;

constexpr const char* kItemFile = "ACCSD15.DAT";

// Headers of the four cycles on row 3.
constexpr std::string_view kCycle1Head = " Operational Program Listings .... (Edit Cycle #1) ";
constexpr std::string_view kCycle2Head = "    Accessor Item Listings .... (Edit Cycle #2)     ";
constexpr std::string_view kCycle3Head = " Accessor Window Screen Name .....  (Edit Cycle #3) ";
constexpr std::string_view kCycle4Head = " Accessor Item Path Data. (Edit Cycle #4 last cycle) ";
constexpr std::string_view kWrongInput = "Accessor Editor Data !! ERROR !!";
constexpr std::string_view kSaveQuestion = "   Save Changes To Disk Y/N ?    ";
constexpr std::string_view kMainCaption = " Main Accessor Selections ";
constexpr std::string_view kPrompt = "Type your input at the prompt in the text box below.";
constexpr std::string_view kDeletedName = "####################################L";

struct Item {
  std::string name, path;
  bool operator==(const Item& o) const { return name == o.name && path == o.path; }
};
// Keyed by listing letter and item number, "A1" .. "D7".
using Items = std::map<std::string, Item>;

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) out.append(chunk.data(), n);
  ::pclose(p);
  return out;
}

std::string kvitems() { return kvtest::bin_dir() + "/kvitems"; }

Items export_items(const std::string& file) {
  Items items;
  // Escapes, whatever the caller's locale.
  const std::string out = run("env -u KORVANE_ITEMS_UTF8 LC_ALL=C " + kvitems() + " export '" + file + "'");
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    if (t3 == std::string::npos) continue;
    items[line.substr(0, t1) + line.substr(t1 + 1, t2 - t1 - 1)] = {
        line.substr(t2 + 1, t3 - t2 - 1), line.substr(t3 + 1)};
  }
  return items;
}

// The home as mkhome makes it, with an item file of known items.
Items default_items() {
  Items items;
  for (char l = 'A'; l <= 'D'; ++l)
    for (int n = 1; n <= 7; ++n) {
      const std::string key = std::string(1, l) + std::to_string(n);
      items[key] = {"Program " + key, "PROG" + key + ".EXE /x"};
    }
  return items;
}

void make_home(const std::string& home, const Items& items) {
  if (kvtest::make_home(home) != 0) throw std::runtime_error("mkhome failed");
  std::string lines;
  for (const auto& [key, item] : items)
    lines += key.substr(0, 1) + "\t" + key.substr(1) + "\t" + item.name + "\t" + item.path + "\n";
  if (kvtest::import_items(home + "/" + kItemFile, lines) != 0)
    throw std::runtime_error("kvitems import failed");
}

class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* prog : {"KVLODER", "KORVAN1.EXE", "KCSUB2.EXE", "kvitems"})
      if (!fs::exists(fs::path(kvtest::bin_dir()) / prog))
        GTEST_SKIP() << prog << " is not built yet";
    items_ = default_items();
    make_home(home_.path(), items_);
    original_ = file();
    ASSERT_EQ(original_.size(), 4800u);
  }

  std::string path(const char* name) const { return home_.path() + "/" + name; }
  std::string file() const { return kvtest::read_file(path(kItemFile)); }
  Items saved_items() const { return export_items(path(kItemFile)); }

  // The loader on the home, up to the main menu; `env` adds settings.
  void start(const std::map<std::string, std::string>& env = {}) {
    kvtest::Options o;
    o.argv = {path("KVLODER"), home_.path()};
    o.cwd = home_.path();
    for (const auto& [k, v] : env) o.env[k] = v;
    pty_ = std::make_unique<Pty>(o);
    ASSERT_TRUE(pty_->wait_row(6, kMainCaption)) << pty_->dump();
  }

  Pty& t() { return *pty_; }

  void expect_row(int row, std::string_view text, const char* what) {
    ASSERT_TRUE(t().wait_row(row, text)) << what << "\n" << t().dump();
  }
  // Waits for the prompt box of the filters with nothing typed yet.  The
  // console shows the cursor again only once a changed screen is drawn
  // whole, so the visible cursor marks the end of the frame.
  void expect_prompt(std::string_view head) {
    ASSERT_TRUE(t().wait_for([&] {
      return t().cursor_visible() && t().cursor_row() == 19 && t().cursor_col() == 1 &&
             t().row_contains(3, head) && t().row_contains(16, kPrompt) &&
             t().text(19, 1, 1) == " " && !t().row_contains(6, kWrongInput);
    })) << "prompt of " << head << "\n"
        << t().dump();
  }
  void enter(std::string_view text) {
    t().send(text);
    t().send(keys::Enter);
  }
  // A step of the editor: the input or Esc, then the prompt it leads to.
  void enter_to(std::string_view text, std::string_view head) {
    enter(text);
    expect_prompt(head);
  }
  void esc_to(std::string_view head) {
    t().send_esc();
    expect_prompt(head);
  }
  void open_editor() {
    t().send(keys::CtrlE);
    expect_prompt(kCycle1Head);
  }
  // Back on the menu, the whole of it: rows arrive in turn, so the wait
  // runs to the hint line and the bottom frame.
  void expect_menu() {
    ASSERT_TRUE(t().wait_for([&] {
      return t().row_contains(6, kMainCaption) &&
             t().row_contains(3, "K O R V A N E    M A I N") &&
             !t().row_contains(15, kSaveQuestion) &&
             t().row_contains(22, " Use Up (") &&
             t().cell(24, 0).ch == 0xC8 && t().cell(24, 79).ch == 0xBC &&
             t().cell(17, 26).attr != 0x07;
    })) << t().dump();
  }
  // One window of kind 4; after Esc the same prompt takes input again.
  void expect_one_wrong_input_window(std::string_view head, const char* picture = nullptr) {
    expect_row(6, kWrongInput, "kind 4 window");
    EXPECT_EQ(t().text(6, 24, 32), kWrongInput);
    EXPECT_EQ(t().cell(6, 24).attr, 0x74);
    if (picture) {
      EXPECT_TRUE(kvtest::wait_golden(t(), picture));
    }
    esc_to(head);
    // A second window would swallow this key; the box shows it.
    t().send("x");
    ASSERT_TRUE(t().wait_for([&] { return t().text(19, 1, 1) == "x"; })) << t().dump();
    t().send(keys::Backspace);
    expect_prompt(head);
  }
  // From cycle 1: listing, item, name, path; back to cycle 1.
  void edit_item(std::string_view listing, std::string_view item, std::string_view name,
                 std::string_view path_data) {
    enter_to(listing, kCycle2Head);
    enter_to(item, kCycle3Head);
    enter_to(name, kCycle4Head);  // empty: the name is kept
    if (path_data.empty()) esc_to(kCycle2Head); else enter_to(path_data, kCycle2Head);
    enter_to("8", kCycle1Head);
  }
  void leave_and_answer(std::string_view answer, const char* picture = nullptr) {
    const int bells = t().bell_count();
    t().send_esc();
    expect_row(15, kSaveQuestion, "save question");
    if (picture) {
      EXPECT_TRUE(kvtest::wait_golden(t(), picture));
    }
    EXPECT_EQ(t().cell(15, 30).attr, 0x4F);
    EXPECT_TRUE(t().wait_for([&] { return t().bell_count() > bells; })) << "no beep";
    EXPECT_TRUE(t().cursor_visible());
    EXPECT_EQ(t().cursor_row(), 15);
    EXPECT_EQ(t().cursor_col(), 60);
    // Esc and other keys are no answer.
    t().send("q");
    t().send_esc();
    t().send(answer);
    expect_menu();
  }

  kvtest::TempDir home_;
  Items items_;
  std::string original_;
  std::unique_ptr<Pty> pty_;
};

TEST_F(Editor, EscOrExitInAnyCaseLeavesWithoutQuestion) {
  start();
  open_editor();
  EXPECT_EQ(t().text(0, 19, 41), " Korvane  (Accessor System Setup Editor) ");
  EXPECT_EQ(t().cell(3, 14).attr, 0x30);
  EXPECT_EQ(t().text(12, 6, 68),
            "              Edit Cycle (1) <\xC4\xC4\xC4\xC4\xC4\xC4\xC4> (4) Start Point              ");
  EXPECT_EQ(t().cell(12, 6).attr, 0x5E);
  t().send_esc();
  expect_menu();
  for (const char* word : {"EXIT", "exit", "ExIt"}) {
    open_editor();
    enter(word);
    expect_menu();
  }
  // A visit that changes nothing asks nothing either.
  open_editor();
  enter_to("c", kCycle2Head);
  enter_to("4", kCycle3Head);
  esc_to(kCycle2Head);
  // An empty name keeps the name and opens cycle 4; Esc there changes nothing.
  enter_to("5", kCycle3Head);
  enter_to("", kCycle4Head);
  esc_to(kCycle2Head);
  esc_to(kCycle1Head);
  t().send_esc();
  expect_menu();
  EXPECT_EQ(t().text(9, 25, 10), "Program A1");
  EXPECT_EQ(file(), original_);
}

TEST_F(Editor, WrongInputAtCycles1And2ShowsOneWindowEach) {
  start();
  open_editor();
  for (const char* wrong : {"E", "1", "AB", "XY", ""}) {
    SCOPED_TRACE(wrong);
    enter(wrong);
    // The window over cycle 1 with the wrong input still in its box.
    expect_one_wrong_input_window(kCycle1Head, std::string_view(wrong) == "E" ? "error-4" : nullptr);
  }
  enter_to("b", kCycle2Head);
  EXPECT_EQ(t().text(12, 39, 14), "Subaccessor #1");
  EXPECT_EQ(t().text(12, 56, 12), "Item No.# = ");
  for (const char* wrong : {"0", "9", "A", "12", ""}) {
    SCOPED_TRACE(wrong);
    enter(wrong);
    expect_one_wrong_input_window(kCycle2Head);
  }
  // Cycle 2 takes two characters although its arrow stands further right.
  t().send("123");
  ASSERT_TRUE(t().wait_for([&] { return t().text(19, 1, 3) == "12 "; })) << t().dump();
  EXPECT_EQ(t().cell(20, 4).ch, 0x18);
  t().send(keys::Backspace);
  t().send(keys::Backspace);
  expect_prompt(kCycle2Head);
  enter_to("8", kCycle1Head);
  t().send_esc();
  expect_menu();
  EXPECT_EQ(file(), original_);
}

TEST_F(Editor, NewNameAndPathSavedWithY) {
  start();
  open_editor();
  edit_item("a", "3", "Spread Sheet", "C:\\CALC\\CALC.EXE -q");
  // Visiting another listing without change keeps the question.
  enter_to("B", kCycle2Head);
  esc_to(kCycle1Head);
  leave_and_answer("y", "editor-save-question");
  // The notice stands while the file is written.
  EXPECT_NE(t().output().find(" Up Dating To Disk "), std::string::npos);
  EXPECT_EQ(t().text(11, 25, 12), "Spread Sheet");
  EXPECT_EQ(t().cell(11, 25).attr, 0x47);
  EXPECT_EQ(t().cell(9, 25).attr, 0x0B);  // the bar stayed on line 1
  Items want = items_;
  want["A3"] = {"Spread Sheet", "C:\\CALC\\CALC.EXE -q"};
  EXPECT_EQ(saved_items(), want);
  EXPECT_EQ(file().size(), 4800u);
  // Nothing is left beside the item file.
  for (const auto& e : fs::directory_iterator(home_.path()))
    EXPECT_EQ(e.path().filename().string().find("ACCSD15.DAT."), std::string::npos) << e.path();
}

TEST_F(Editor, AnswerNKeepsTheFileAndShowsTheChange) {
  start();
  open_editor();
  edit_item("A", "1", "Changed Only In Memory", "");
  leave_and_answer("N");
  EXPECT_EQ(t().text(9, 25, 22), "Changed Only In Memory");
  EXPECT_EQ(t().cell(9, 25).attr, 0x0B);
  EXPECT_EQ(file(), original_);
  // The next call starts with no change: no question.
  open_editor();
  t().send_esc();
  expect_menu();
  EXPECT_EQ(file(), original_);
  // A deletion counts although cycle 4 is left with Esc afterwards.
  open_editor();
  enter_to("A", kCycle2Head);
  enter_to("7", kCycle3Head);
  enter("DELETE");
  expect_row(17, "Window Name Data Has Been Deleted", "name notice");
  esc_to(kCycle3Head);
  enter_to("CYCLE4", kCycle4Head);
  esc_to(kCycle2Head);
  esc_to(kCycle1Head);
  leave_and_answer("n");
  EXPECT_EQ(t().text(15, 25, 37), kDeletedName);
  EXPECT_EQ(file(), original_);
}

TEST_F(Editor, ChangeUnderListingCShowsInSubaccessor2) {
  start();
  open_editor();
  edit_item("c", "2", "Sub Two Tool", "TOOL2.EXE");
  leave_and_answer("Y");
  // The main menu shows only its own items.
  EXPECT_EQ(t().text(10, 25, 10), "Program A2");
  // First EXIT line: to sub-accessor 1, and from there to sub-accessor 2.
  t().send(keys::Up);
  t().send(keys::Up);
  expect_row(16, "EXIT......(to korvane subaccessor #1)", "first EXIT line");
  ASSERT_TRUE(t().wait_for([&] { return t().cell(16, 25).attr == 0x0B; })) << t().dump();
  t().send(keys::Enter);
  expect_row(6, " Sub1 Accessor Selections ", "sub-accessor 1");
  t().send(keys::Up);
  t().send(keys::Up);
  ASSERT_TRUE(t().wait_for([&] { return t().cell(16, 25).attr == 0x0B; })) << t().dump();
  t().send(keys::Enter);
  expect_row(6, " Sub2 Accessor Selections ", "sub-accessor 2");
  expect_row(10, "Sub Two Tool", "new name in sub-accessor 2");
  EXPECT_EQ(t().text(9, 25, 10), "Program C1");
  // The sub-accessors have no editor: Ctrl-E does nothing there.
  t().send(keys::CtrlE);
  t().send(keys::Down);
  ASSERT_TRUE(t().wait_for([&] { return t().cell(10, 25).attr == 0x0B; })) << t().dump();
  EXPECT_EQ(t().row_text(6).find(" Sub2 Accessor Selections "), 26u);
  EXPECT_FALSE(t().screen_contains("Edit Cycle"));
  Items want = items_;
  want["C2"] = {"Sub Two Tool", "TOOL2.EXE"};
  EXPECT_EQ(saved_items(), want);
}

TEST_F(Editor, DeleteInCycles3And4WithTheirNotices) {
  start();
  open_editor();
  enter_to("D", kCycle2Head);
  EXPECT_EQ(t().text(12, 39, 14), "Subaccessor #3");
  enter_to("7", kCycle3Head);
  // Cycles 3 and 4 put the last listing's name two columns further left.
  EXPECT_EQ(t().text(12, 37, 14), "Subaccessor #3");
  EXPECT_EQ(t().text(12, 56, 13), "Item No.# = 7");
  for (const char* word : {"delete", "DeLeTe"}) {
    SCOPED_TRACE(word);
    const int bells = t().bell_count();
    enter(word);
    expect_row(17, "Window Name Data Has Been Deleted ... Press ( Esc ) ...", "name notice");
    EXPECT_TRUE(t().wait_for([&] { return t().bell_count() > bells; })) << "no beep";
    EXPECT_EQ(t().text(18, 0, 78), std::string(78, ' '));
    // Only Esc closes the notice.
    t().send("z");
    t().send(keys::Enter);
    esc_to(kCycle3Head);
  }
  enter_to("", kCycle4Head);  // empty: on to cycle 4, the name kept
  EXPECT_EQ(t().text(12, 37, 14), "Subaccessor #3");
  enter("DELETE");
  expect_row(17, "Path Data Has Been Deleted   ...   Press ( Esc )   ...", "path notice");
  // Cleared across the full width: nothing of the wide box is left.
  for (int row : {18, 19, 20, 21}) EXPECT_EQ(t().row_text(row), std::string(80, ' ')) << row;
  esc_to(kCycle4Head);
  esc_to(kCycle2Head);
  esc_to(kCycle1Head);
  leave_and_answer("Y");
  Items want = items_;
  want["D7"] = {std::string(kDeletedName), "#L"};
  EXPECT_EQ(saved_items(), want);
}

TEST_F(Editor, CommandWordsAsNamesAndPaths) {
  start();
  open_editor();
  enter_to("A", kCycle2Head);
  // CYCLE4 as a name goes on to cycle 4 and keeps the name; as path
  // data it is stored.
  enter_to("1", kCycle3Head);
  enter_to("cycle4", kCycle4Head);
  enter_to("CYCLE4", kCycle2Head);
  // ABORT as a name returns to cycle 2 at once.
  enter_to("2", kCycle3Head);
  enter_to("aBoRt", kCycle2Head);
  // A name, then ABORT as path data: the name stays, the path is kept.
  enter_to("3", kCycle3Head);
  enter_to("Third", kCycle4Head);
  enter_to("abort", kCycle2Head);
  // Esc after typing hands back ABORT: the typed name is lost.
  enter_to("4", kCycle3Head);
  t().send("Lost");
  esc_to(kCycle2Head);
  enter_to("8", kCycle1Head);
  leave_and_answer("Y");
  Items want = items_;
  want["A1"].path = "CYCLE4";
  want["A3"].name = "Third";
  EXPECT_EQ(saved_items(), want);
}

TEST_F(Editor, LengthLimitsAndRefusedCharacters) {
  start();
  open_editor();
  enter_to("a", kCycle2Head);
  enter_to("5", kCycle3Head);
  // Nothing to erase yet; control characters, code page bytes and text
  // beyond the limit are refused.
  t().send(keys::Backspace);
  t().send(keys::Left);
  const int bells = t().bell_count();
  t().send("ab\tc\x01" "d\xc3\xa9" "e");
  ASSERT_TRUE(t().wait_for([&] { return t().text(19, 1, 5) == "abcde"; })) << t().dump();
  EXPECT_EQ(t().bell_count(), bells) << "refused in silence";
  EXPECT_EQ(t().text(19, 6, 1), " ");
  t().send(keys::Backspace);
  t().send(keys::Left);
  ASSERT_TRUE(t().wait_for([&] { return t().text(19, 1, 5) == "abc  "; })) << t().dump();
  EXPECT_EQ(t().cursor_col(), 4);
  t().send(keys::Backspace);
  t().send(keys::Backspace);
  t().send(keys::Backspace);
  std::string name;
  for (int i = 0; i < 40; ++i) name += static_cast<char>('A' + i % 26);
  t().send(name);
  ASSERT_TRUE(t().wait_for([&] { return t().text(19, 1, 37) == name.substr(0, 37); }))
      << t().dump();
  EXPECT_EQ(t().text(19, 38, 1), " ");
  EXPECT_EQ(t().cursor_row(), 19);
  EXPECT_EQ(t().cursor_col(), 38);
  EXPECT_EQ(t().cell(20, 37).ch, 0x18);
  EXPECT_EQ(t().cell(19, 1).attr, 0x70);
  enter_to("", kCycle4Head);
  std::string path_data;
  for (int i = 0; i < 130; ++i) path_data += static_cast<char>('!' + i % 90);
  t().send(path_data);
  ASSERT_TRUE(t().wait_for([&] { return t().text(20, 46, 1) == path_data.substr(125, 1); }))
      << t().dump();
  EXPECT_EQ(t().text(19, 1, 79), path_data.substr(0, 79));
  EXPECT_EQ(t().text(20, 0, 1), path_data.substr(79, 1));  // the 80th
  EXPECT_EQ(t().text(20, 47, 1), " ");
  EXPECT_EQ(t().cell(21, 46).ch, 0x18);
  EXPECT_EQ(t().cursor_row(), 20);
  EXPECT_EQ(t().cursor_col(), 47);
  enter_to("", kCycle2Head);
  enter_to("8", kCycle1Head);
  leave_and_answer("Y");
  EXPECT_EQ(t().text(13, 25, 37), name.substr(0, 37));
  const Items got = saved_items();
  EXPECT_EQ(got.at("A5").name, name.substr(0, 37));
  EXPECT_EQ(got.at("A5").path, path_data.substr(0, 126));
}

// KORVANE_CP437_INPUT: the name and path prompts take the letters code
// page 437 has and store their bytes; a character they refuse sounds.
// (Off, LengthLimitsAndRefusedCharacters: silence, as always.)
TEST_F(Editor, Cp437LettersTypedUnderKorvaneCp437Input) {
  start({{"KORVANE_CP437_INPUT", "1"}});
  open_editor();
  enter_to("a", kCycle2Head);
  enter_to("5", kCycle3Head);
  int bells = t().bell_count();
  // Typed as UTF-8: e acute, U umlaut, sharp s are taken; the euro sign
  // (no such letter), the box piece stored as zero, a tab and Ctrl-A are not.
  t().send("Caf\xc3\xa9 \xc3\x9c" "ber\xe2\x82\xac\xe2\x95\xa1\t\x01" "Stra\xc3\x9f" "e");
  const std::string shown = "Caf\x82 \x9a" "berStra\xe1" "e";
  ASSERT_TRUE(t().wait_for([&] { return t().text(19, 1, static_cast<int>(shown.size())) == shown; })) << t().dump();
  EXPECT_TRUE(t().wait_for([&] { return t().bell_count() >= bells + 4; })) << t().bell_count() - bells;
  enter_to("", kCycle4Head);
  bells = t().bell_count();
  enter_to("/usr/bin/less Ma\xc3\xb1" "ana", kCycle2Head);
  EXPECT_EQ(t().bell_count(), bells);
  enter_to("8", kCycle1Head);
  leave_and_answer("Y");
  EXPECT_EQ(t().text(13, 25, static_cast<int>(shown.size())), shown);
  const Items got = saved_items();
  EXPECT_EQ(got.at("A5").name, "Caf\\x82 \\x9a" "berStra\\xe1" "e");
  EXPECT_EQ(got.at("A5").path, "/usr/bin/less Ma\\xa4" "ana");
}

TEST_F(Editor, HelpInsideAFilterAndInputGoesOn) {
  start();
  open_editor();
  t().send(keys::F1);
  expect_row(5, "KORVANE  ACCESSOR SYSTEM EDITOR HELP INFORMATION", "editor help");
  EXPECT_TRUE(kvtest::wait_golden(t(), "help-editor"));
  esc_to(kCycle1Head);
  enter_to("A", kCycle2Head);
  enter_to("6", kCycle3Head);
  t().send("ab");
  ASSERT_TRUE(t().wait_for([&] { return t().text(19, 1, 2) == "ab"; })) << t().dump();
  t().send(keys::F1);
  expect_row(5, "KORVANE  ACCESSOR SYSTEM EDITOR HELP INFORMATION", "editor help");
  EXPECT_TRUE(t().row_contains(16, "the Korvane.doc file. The file is normally located in"));
  t().send("zz");  // dropped by the help window
  t().send_esc();
  ASSERT_TRUE(t().wait_for([&] {
    return !t().row_contains(5, "HELP INFORMATION") &&
           t().text(19, 1, 3) == "ab ";
  })) << t().dump();
  EXPECT_EQ(t().cursor_col(), 3);
  enter_to("c", kCycle4Head);
  esc_to(kCycle2Head);
  esc_to(kCycle1Head);
  leave_and_answer("n");
  EXPECT_EQ(t().text(14, 25, 4), "abc ");
}

TEST_F(Editor, BarBackOnItsLineAfterTheEditor) {
  start();
  // Bar on the second EXIT line.
  t().send(keys::Up);
  ASSERT_TRUE(t().wait_for([&] { return t().cell(17, 25).attr == 0x0B; })) << t().dump();
  open_editor();
  t().send_esc();
  expect_menu();
  EXPECT_EQ(t().cell(17, 25).attr, 0x0B);
  EXPECT_EQ(t().cell(16, 25).attr, 0x4E);
  EXPECT_EQ(t().cell(9, 25).attr, 0x47);
  // Bar on item 2, whose name changes.
  t().send(keys::Down);
  t().send(keys::Down);
  ASSERT_TRUE(t().wait_for([&] { return t().cell(10, 25).attr == 0x0B; })) << t().dump();
  open_editor();
  edit_item("A", "2", "Bar", "");
  leave_and_answer("N");
  EXPECT_EQ(t().text(10, 25, 14), "Bar           ");
  EXPECT_EQ(t().cell(10, 25).attr, 0x0B);
  EXPECT_EQ(t().cell(10, 28).attr, 0x47);  // the old name's tail is wiped
  EXPECT_EQ(t().cell(17, 25).attr, 0x4E);
  // The bar goes on from its line.
  t().send(keys::Down);
  ASSERT_TRUE(t().wait_for([&] { return t().cell(11, 25).attr == 0x0B; })) << t().dump();
  EXPECT_EQ(t().cell(10, 25).attr, 0x47);
}

// A save that fails keeps the session, the changes in memory and the old
// file byte for byte, says why in a framed window, and can be tried again.
// Each case runs the main accessor in a home ($H) through `script`; once
// the menu is up, `breaks` makes the failure and `fix` takes it away (both
// with $P, the accessor's pid).  The accessor needs a writable home to
// start (its argument relay), so the home fails only afterwards.
struct FailedSave {
  const char* what;
  std::string script;
  std::string breaks;       // empty: the script made the failure already
  std::string why;          // the system's text, on row 9
  std::string fix;          // empty: the second save fails the same way
  const char* files;        // where the accessor finds its files ("" the home)
  bool needs_namespace;     // mounts of its own: root and unshare
};

std::ostream& operator<<(std::ostream& os, const FailedSave& c) { return os << c.what; }

constexpr std::string_view kSaveFailedTitle = "Accessor Editor Save !! ERROR !!";

class FailedSaveTest : public Editor, public ::testing::WithParamInterface<FailedSave> {
 protected:
  // Where the accessor sees the home: through its own mounts for a case
  // that has them.
  std::string seen(const std::string& name) const {
    const auto& c = GetParam();
    std::string dir = home_.path();
    if (*c.files) dir = "/proc/" + std::to_string(t_pid_) + "/root" + dir + "/" + c.files;
    return dir + "/" + name;
  }
  int t_pid_ = 0;
};

TEST_P(FailedSaveTest, KeepsSessionChangesAndOldFileAndCanRetry) {
  const FailedSave& c = GetParam();
  if (c.needs_namespace && std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "no mount namespace for this case";
  kvtest::Options o;
  o.argv = {"/bin/sh", "-c", c.script};
  o.cwd = home_.path();
  o.env["H"] = home_.path();
  pty_ = std::make_unique<Pty>(o);
  t_pid_ = t().pid();
  expect_row(6, kMainCaption, "main menu");
  ASSERT_EQ(kvtest::read_file(seen(kItemFile)), original_);
  const std::string vars = "export P=" + std::to_string(t_pid_) + " H='" + home_.path() + "'; ";
  if (!c.breaks.empty()) {
    ASSERT_EQ(std::system((vars + c.breaks).c_str()), 0) << c.breaks;
  }
  open_editor();
  edit_item("A", "1", "Never Written", "NEVER.EXE");
  t().send_esc();
  expect_row(15, kSaveQuestion, "save question");
  const int bells = t().bell_count();
  t().send("Y");
  expect_row(6, kSaveFailedTitle, "save failure window");
  // Framed and coloured as the other message windows.
  EXPECT_EQ(t().text(6, 24, 32), kSaveFailedTitle);
  EXPECT_EQ(t().cell(6, 24).attr, 0x74);
  EXPECT_EQ(t().text(4, 10, 2), "\xDA\xC4");
  EXPECT_EQ(t().cell(4, 10).attr, 0x70);
  EXPECT_EQ(t().text(16, 69, 1), "\xD9");
  EXPECT_EQ(t().text(8, 13, 46), "The Accessor Menus Could Not Be Saved To Disk:");
  EXPECT_EQ(t().text(9, 13, static_cast<int>(c.why.size()) + 1), c.why + " ");
  EXPECT_EQ(t().cell(9, 13).attr, 0x70);
  EXPECT_EQ(t().text(10, 13, 35), "The Menu File On Disk Is Unchanged.");
  EXPECT_EQ(t().text(13, 13, 9), "Press Esc");
  EXPECT_TRUE(t().wait_for([&] { return t().bell_count() > bells; })) << "no beep";
  // Only Esc closes it.
  t().send("q");
  t().send(keys::Enter);
  t().send_esc();
  expect_menu();
  EXPECT_EQ(t().text(9, 25, 14), "Never Written ");
  EXPECT_EQ(kvtest::read_file(seen(kItemFile)), original_);
  for (const auto& e : fs::directory_iterator(fs::path(seen(kItemFile)).parent_path()))
    EXPECT_EQ(e.path().filename().string().find("ACCSD15.DAT."), std::string::npos) << e.path();

  // The changes are still there to save: the next call asks at once.
  open_editor();
  t().send_esc();
  expect_row(15, kSaveQuestion, "save question again");
  if (c.fix.empty()) {
    t().send("y");
    expect_row(6, kSaveFailedTitle, "second failure window");
    t().send_esc();
    expect_menu();
    EXPECT_EQ(kvtest::read_file(seen(kItemFile)), original_);
  } else {
    ASSERT_EQ(std::system((vars + c.fix).c_str()), 0) << c.fix;
    t().send("y");
    expect_menu();
    Items want = items_;
    want["A1"] = {"Never Written", "NEVER.EXE"};
    EXPECT_EQ(export_items(seen(kItemFile)), want);
  }
  EXPECT_EQ(t().text(9, 25, 14), "Never Written ");
  EXPECT_FALSE(t().exited());
}

INSTANTIATE_TEST_SUITE_P(
    Editor, FailedSaveTest,
    ::testing::Values(
        // The size limit stops the new file part-way (as root, permissions
        // would not stop it).
        // The size limit stops the new file part-way (as root, permissions
        // would not stop it).
        FailedSave{"file_size_limit", "trap '' XFSZ; ulimit -f 4; exec ./KORVAN1.EXE KVACC-M1",
                   "", "File too large.", "", "", false},
        // Mended: the menu ignores SIGXFSZ itself (it died of it, leaving
        // its save file behind).
        FailedSave{"file_size_limit_signal_default", "trap - XFSZ; ulimit -f 4; exec ./KORVAN1.EXE KVACC-M1",
                   "", "File too large.", "", "", false},
        FailedSave{"read_only_home",
                   "exec unshare -m sh -c 'mount --bind \"$H\" \"$H\" && cd \"$H\" && "
                   "exec ./KORVAN1.EXE KVACC-M1'",
                   "nsenter -t \"$P\" -m mount -o remount,ro,bind \"$H\"",
                   "Read-only file system.",
                   "nsenter -t \"$P\" -m mount -o remount,rw,bind \"$H\"", "", true},
        FailedSave{"full_disk",
                   "mkdir -p \"$H/full\" && exec unshare -m sh -c 'mount -t tmpfs -o size=64k "
                   "tmpfs \"$H/full\" && cp ACCSD15.DAT \"$H/full/\" && cd \"$H/full\" && "
                   "exec ../KORVAN1.EXE KVACC-M1'",
                   "nsenter -t \"$P\" -m sh -c 'dd if=/dev/zero of=\"$H/full/filler\" bs=4096 "
                   "2>/dev/null; test -s \"$H/full/filler\"'",
                   "No space left on device.",
                   "nsenter -t \"$P\" -m rm \"$H/full/filler\"", "full", true}),
    [](const auto& test) { return std::string(test.param.what); });

// Mended: on a home that is full from the start the loader and the menu
// start (the argument relay needs no disk), a program runs and the menu
// comes back, and a save gets its window.
TEST_F(Editor, AFullHomeStillStartsRunsAProgramAndSaysWhyASaveFails) {
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace";
  kvtest::TempDir place;
  const std::string ran = place.path() + "/ran";
  Items items = items_;
  items["A1"] = {"Touch", "/bin/touch " + ran};
  make_home(home_.path(), items);
  // A launch file of its full size: a home in use has one.
  kvtest::write_file(path("ACCSLNCH.DAT"), std::string(200, '\0'));
  const std::string full = place.path() + "/full";
  fs::create_directory(full);
  std::string links;
  for (const char* prog : {"KVLODER", "KORVAN1.EXE", "KCSUB1.EXE", "KCSUB2.EXE", "KCSUB3.EXE", "KVLHWS.COM"})
    links += "ln -s \"$H/" + std::string(prog) + "\" \"$F/\" && ";
  kvtest::Options o;
  o.argv = {"/bin/sh", "-c",
            "exec unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs \"$F\" && " + links +
                "cp \"$H/ACCSD15.DAT\" \"$H/ACCSLNCH.DAT\" \"$F/\" && "
                "{ dd if=/dev/zero of=\"$F/filler\" bs=4096 2>/dev/null; true; } && "
                "! dd if=/dev/zero of=\"$F/probe\" bs=1 count=1 2>/dev/null && rm -f \"$F/probe\" && "
                "cd \"$F\" && exec ./KVLODER .'"};
  o.cwd = home_.path();
  o.env["H"] = home_.path();
  o.env["F"] = full;
  pty_ = std::make_unique<Pty>(o);
  expect_row(6, kMainCaption, "main menu on a full home");
  t().send(keys::Enter);
  ASSERT_TRUE(t().wait_for([&] { return fs::exists(ran); })) << t().dump();
  expect_menu();
  open_editor();
  edit_item("A", "2", "Never Written", "");
  t().send_esc();
  expect_row(15, kSaveQuestion, "save question");
  t().send("Y");
  expect_row(6, kSaveFailedTitle, "save failure window");
  EXPECT_EQ(t().text(9, 13, 25), "No space left on device. ");
  t().send_esc();
  expect_menu();
  EXPECT_EQ(t().text(10, 25, 14), "Never Written ");
  EXPECT_FALSE(t().exited());
}

// Mended: an Esc typed while a message window beeps is read as it comes,
// so a letter typed 60 ms later is a key of its own (the two were read
// together as Alt and the letter, the window stayed and the keys after it
// went to the wrong screen): the window closes and the letter goes to the
// prompt under it.
TEST_F(Editor, AnEscTypedDuringTheBeepClosesTheWindow) {
  start();
  open_editor();
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    enter("E");
    // The window is drawn as its beep starts.
    expect_row(6, kWrongInput, "kind 4 window");
    t().send(keys::Esc);
    const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    t().wait_for([&] { return std::chrono::steady_clock::now() >= later; });
    t().send("x");
    ASSERT_TRUE(t().wait_for([&] { return !t().row_contains(6, kWrongInput) && t().text(19, 1, 1) == "x"; }))
        << t().dump();
    t().send(keys::Backspace);
    expect_prompt(kCycle1Head);
  }
}

// Two homes share one item file through links.  Two sessions edit different
// items; each save goes onto the file as the other left it, so both edits
// stay, and the links stay links.
TEST_F(Editor, TwoSessionsOnASharedItemFileKeepBothEdits) {
  kvtest::TempDir place;
  const std::string shared = place.path() + "/shared", one = place.path() + "/one",
                    two = place.path() + "/two";
  make_home(shared, items_);
  const std::string item_file = shared + "/" + kItemFile;
  for (const auto& [home, to] : {std::pair{one, std::string("../shared/ACCSD15.DAT")},
                                 std::pair{two, item_file}}) {
    ASSERT_EQ(kvtest::make_home(home), 0);
    ASSERT_EQ(::unlink((home + "/" + kItemFile).c_str()), 0);
    ASSERT_EQ(::symlink(to.c_str(), (home + "/" + kItemFile).c_str()), 0);
  }
  auto session = [&](const std::string& home) {
    kvtest::Options o;
    o.argv = {home + "/KORVAN1.EXE", "KVACC-M1"};
    o.cwd = home;
    return std::make_unique<Pty>(o);
  };
  std::unique_ptr<Pty> other = session(two);
  pty_ = session(one);
  expect_row(6, kMainCaption, "session one");
  std::swap(pty_, other);
  expect_row(6, kMainCaption, "session two");
  // Both have loaded the file; one saves first.
  std::swap(pty_, other);
  open_editor();
  edit_item("A", "1", "From One", "ONE.EXE");
  leave_and_answer("Y");
  std::swap(pty_, other);
  open_editor();
  edit_item("B", "2", "From Two", "TWO.EXE");
  leave_and_answer("Y");
  // Session two shows what session one saved.
  expect_row(9, "From One", "the other session's item on the menu");
  Items want = items_;
  want["A1"] = {"From One", "ONE.EXE"};
  want["B2"] = {"From Two", "TWO.EXE"};
  EXPECT_EQ(export_items(item_file), want);
  // Session one knows nothing of B2 and does not undo it.
  std::swap(pty_, other);
  open_editor();
  edit_item("D", "7", "Again One", "");
  leave_and_answer("Y");
  want["D7"].name = "Again One";
  EXPECT_EQ(export_items(item_file), want);
  for (const auto& home : {one, two}) {
    EXPECT_TRUE(fs::is_symlink(home + "/" + kItemFile)) << home;
    for (const auto& e : fs::directory_iterator(home))
      EXPECT_EQ(e.path().filename().string().find("ACCSD15.DAT."), std::string::npos) << e.path();
  }
  for (const auto& e : fs::directory_iterator(shared))
    EXPECT_EQ(e.path().filename().string().find("ACCSD15.DAT."), std::string::npos) << e.path();
  EXPECT_FALSE(t().exited());
  EXPECT_FALSE(other->exited());
}

// A save killed half way (the size limit's signal) leaves its save file
// beside the old, whole item file; the next start removes it, and only it.
TEST_F(Editor, KilledSaveLeftoverRemovedAtNextStart) {
  // A save cut short with its writer (SIGKILL, a crash) leaves its save
  // file, part written, under the pid of a process that has ended.  (A
  // file-size limit no longer kills the writer: the save fails with its
  // window and leaves nothing, FailedSaveTest.)
  const std::string pid_file = home_.path() + "/writer.pid";
  ASSERT_EQ(std::system(("sh -c 'echo $$' > '" + pid_file + "'").c_str()), 0);
  const std::vector<std::string> lines = kvtest::lines_of(kvtest::read_file(pid_file));
  ASSERT_EQ(lines.size(), 1u);
  const std::string& writer = lines[0];
  fs::remove(pid_file);
  const std::string leftover = path(kItemFile) + "." + writer + ".tmp";
  kvtest::write_file(leftover, original_.substr(0, 1024));
  EXPECT_EQ(file(), original_);
  // Look-alikes, and the save file of a process that still runs.
  const std::vector<std::string> others = {"ACCSD15.DAT.bak", "ACCSD15.DAT.a1B2c3",
                                           "ACCSD15.DAT.1.tmp", "ACCSLNCH.DAT.7.tmp"};
  for (const auto& name : others) kvtest::write_file(home_.path() + "/" + name, "keep");
  start();
  EXPECT_FALSE(fs::exists(leftover));
  for (const auto& name : others) EXPECT_EQ(kvtest::read_file(home_.path() + "/" + name), "keep");
  EXPECT_EQ(file(), original_);
}

// Clicks while the editor runs have no effect, there or on the menu after.
TEST_F(Editor, ClicksInTheEditorHaveNoEffect) {
  start();
  open_editor();
  t().click(10, 30);  // the second item line of the menu below
  t().click(9, 30);   // the bar's own line: a launch
  t().send("b");
  ASSERT_TRUE(t().wait_for([&] { return t().text(19, 1, 1) == "b"; })) << t().dump();
  t().send(keys::Backspace);
  t().send_esc();
  expect_menu();
  // The next pass of the menu loop must find no click left over.
  t().send(keys::Down);
  ASSERT_TRUE(t().wait_for([&] { return t().cell(10, 25).attr == 0x0B; })) << t().dump();
  EXPECT_EQ(t().cell(9, 25).attr, 0x47);
  EXPECT_EQ(t().cell(11, 25).attr, 0x47);
  EXPECT_FALSE(t().exited());
}


// Frames, panels and the three text boxes, colour by colour: each
// cycle's screen is a golden picture (tests/golden/editor-cycle-*.txt).
TEST_F(Editor, ScreensOfTheFourCyclesAndTheirBoxes) {
  start();
  open_editor();
  EXPECT_TRUE(kvtest::wait_golden(t(), "editor-cycle-1"));
  EXPECT_TRUE(t().cursor_visible());
  EXPECT_EQ(t().cursor_row(), 19);
  EXPECT_EQ(t().cursor_col(), 1);
  enter_to("C", kCycle2Head);
  EXPECT_TRUE(kvtest::wait_golden(t(), "editor-cycle-2"));
  enter_to("7", kCycle3Head);
  EXPECT_TRUE(kvtest::wait_golden(t(), "editor-cycle-3"));
  enter_to("", kCycle4Head);
  EXPECT_TRUE(kvtest::wait_golden(t(), "editor-cycle-4"));
  esc_to(kCycle2Head);
  enter_to("8", kCycle1Head);
  t().send_esc();
  expect_menu();
  EXPECT_FALSE(t().cursor_visible());
}

}  // namespace
