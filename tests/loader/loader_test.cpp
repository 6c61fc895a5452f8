// The loader's decisions and texts.
#include "loader/loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/handoff.h"

namespace {

TEST(ProgramDir, Examples) {
  struct Row {
    const char* command;
    const char* dir;
  };
  const Row rows[] = {
      {"C:\\APPS\\EDIT.EXE NOTES.TXT", "C:\\APPS"},
      {"C:\\EDIT.EXE", "C:"},
      {"..\\TOOLS\\RUN.BAT", "..\\TOOLS"},
      {"C:\\MY.DIR\\APP.EXE", "C:"},
      {"\\EDIT.EXE", "\\EDIT"},
      {"EDIT.EXE", "EDIT"},
      {"C:\\UTIL\\RUN /X", "C:\\UTIL\\RUN "},
      // host paths
      {"/usr/bin/env.sh -x", "/usr/bin"},
      {"./run.sh", "."},
      {"prog", "prog"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(kv::program_dir(r.command), r.dir) << r.command;
}

// The main accessor runs without a shell: the second word reaches it as
// one argument whatever a shell would make of it.
TEST(MainCommandLine, SecondWordIsOneArgumentAsItStands) {
  using Words = std::vector<std::string>;
  struct Row {
    const char* word;
    Words words;
  };
  const Row rows[] = {
      {"", {"KORVAN1.EXE", "KVACC-M1"}},
      {"OFF", {"KORVAN1.EXE", "KVACC-M1", "OFF"}},
      {"off", {"KORVAN1.EXE", "KVACC-M1", "off"}},
      {"OFF;rm", {"KORVAN1.EXE", "KVACC-M1", "OFF;rm"}},
      {"$(reboot)", {"KORVAN1.EXE", "KVACC-M1", "$(reboot)"}},
      {"it's", {"KORVAN1.EXE", "KVACC-M1", "it's"}},
      {"a`b`|c&>d", {"KORVAN1.EXE", "KVACC-M1", "a`b`|c&>d"}},
      {"C:\\X", {"KORVAN1.EXE", "KVACC-M1", "C:\\X"}},
  };
  for (const Row& r : rows) EXPECT_EQ(kv::main_command_line(r.word), r.words) << r.word;
}

TEST(AccessorRun, CommandLinesAndNameLines) {
  const kv::AccessorRun* m = kv::accessor_run(kv::kMainCode);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->is_main);
  EXPECT_EQ(m->notice_name, "Korvane Main Accessor System Access ....");
  struct Row {
    std::string_view code;
    const char* command;
    const char* notice;
    const char* ok;
    const char* error;
  };
  const Row rows[] = {
      {kv::kSub1Code, "KCSUB1.EXE KVACC-S1", "Korvane Sub1 Accessor System Access ....",
       "Korvane Sub1 Accessor System Access .......", "Korvane Sub1 Accessor System Access ...."},
      {kv::kSub2Code, "KCSUB2.EXE KVACC-S2", "Korvane Sub2 Accessor System Access .......",
       "Korvane Sub2 Accessor System Access .......", "Korvane Sub2 Accessor System Access ......."},
      {kv::kSub3Code, "KCSUB3.EXE KVACC-S3", "Korvane Sub3 Accessor System Access .......",
       "Korvane Sub3 Accessor System Access .......", "Korvane Sub3 Accessor System Access ......."},
  };
  for (const Row& r : rows) {
    const kv::AccessorRun* a = kv::accessor_run(r.code);
    ASSERT_TRUE(a) << r.code;
    EXPECT_FALSE(a->is_main);
    EXPECT_EQ(a->command, r.command);
    EXPECT_EQ(a->command.size(), 19u);
    EXPECT_EQ(a->notice_name, r.notice);
    EXPECT_EQ(a->ok_name, r.ok);
    EXPECT_EQ(a->error_name, r.error);
  }
  EXPECT_FALSE(kv::accessor_run("KVACC-X1"));
  EXPECT_FALSE(kv::accessor_run(""));
}

TEST(LoaderTexts, ReportsAndNotices) {
  EXPECT_EQ(kv::return_report_main(1),
            "[Kvloder] - Report For Program Return.\n\r\n\r"
            "End of Program Run For .... Korvane Main Accessor System Access ....\n\r\n\r"
            "!! ERROR !!  on program return.\n\r"
            "Program Return Code = 1\n\r" +
                std::string(72, '-') + "\n\r\n\r");
  EXPECT_EQ(kv::return_report("RUN.SH A", 0),
            "[Kvloder] - Report For Program Return.\n\r\n\r"
            "End of Program Run For ...\n\rRUN.SH A\n\r\n\r"
            "No Error on program return.\n\r"
            "Program Return Code = 0\n\r" +
                std::string(72, '-') + "\n\r\n\r");
  EXPECT_NE(kv::return_report("X", -1).find("Program Return Code = -1\n\r"), std::string::npos);
  EXPECT_EQ(kv::loading_notice("X.EXE"), "[Kvloder] - Program Loading In Process For\n\rX.EXE\n\r\n\r");
}

TEST(LoaderTexts, MemoryStatusInHexWithoutPrefix) {
  kv::platform::FreeMemory m{};
  m.physical_pages = 0x5e2a5;
  m.largest_free_bytes = 0x5c8a36000ULL;  // above 32 bits: printed whole
  m.linear_space_pages = 0x7ffffffff;
  m.max_unlocked_pages = 0x5c8a36;
  m.free_pages = 0;
  m.max_locked_pages = kv::platform::kFigureUnknown;
  m.paging_file_pages = 0xabc;
  EXPECT_EQ(kv::mem_status_text(m),
            "___System's Memory Status____ \n\r"
            "Total Physical Memory = 5e2a5\n\r"
            "Available Memory = 5c8a36000\n\r"
            "Linear Space = 7ffffffff\n\r"
            "Available Pages = 5c8a36\n\r"
            "Available Physical Pages = 0\n\r"
            "Available Lockable Pages = ffffffff\n\r"
            "Max Pages In Paging File = abc\n\r\n\r");
}

TEST(LoaderTexts, BannerAndErrorScreens) {
  const std::string b = kv::banner_text();
  EXPECT_EQ(b.substr(0, 37), "Kvloder Version 3.2, Release (1a).   ");
  EXPECT_NE(b.find("\n\rControl Program Loading For Korvane Accessor System  Version 1.5.1 \n\r"), std::string::npos);
  EXPECT_EQ(b.substr(b.size() - 34), "Date Revised :  November 2001.\n\r\n\r");
  const std::string e1 = kv::error_text(1, "Kcsub2.exe");
  EXPECT_EQ(e1.substr(0, 35), "Kvloder Version 3.2, Release (1a). ");
  EXPECT_NE(e1.find("\n\r\n\rFile ... !!!  Error  !!! ... in Kvloder Accessor System Start Up Program.\n\r"
                    "Check the Korvane Files and Directory, and ensure they are correct.\n\r"
                    "Read the Korvane.doc File for more detailed information ....\n\r"
                    "Cannot find the File ... Kcsub2.exe\n\r\n\r"
                    "Strike any key to continue ....\n\r"),
            std::string::npos);
  const std::string e2 = kv::error_text(2, "");
  EXPECT_NE(e2.find("\n\r\n\r!! Error !! ... in Kvloder Accessor System Start Up Program.\n\r"
                    "Invalid Command Line Paramerters ......\n\r"),
            std::string::npos);
  // Both credit lines fit on their row.
  EXPECT_LE(b.find("\n\r"), 80u);
  EXPECT_LE(e1.find("\n\r"), 80u);
}

}  // namespace
