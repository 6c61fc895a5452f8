// The item file: load rules, the scrambled form and the safe save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "menu/items.h"
#include "tests/harness/harness.h"

namespace {

using kvtest::read_file;
using kvtest::write_file;

// Runs each test in a fresh current directory.
class ItemFile : public ::testing::Test {
 protected:
  void TearDown() override { ASSERT_TRUE(cwd_.leave()); }
  void load() { kv::Accs_Itm_Load(buf.data(), ar.data()); }
  // The whole block onto the item file, as kvitems import writes it.
  kv::ItemSave save() { return kv::item_file_write(kv::kItemFile, buf.data()).result; }
  // A file image of a plain block.
  static std::string scrambled(std::string plain) {
    kv::scramble(plain.data(), plain.size());
    return plain;
  }

  kvtest::TmpCwd cwd_;
  const std::string dir_ = cwd_.path();
  std::array<char, kv::kItemFileSize> buf;
  std::array<char*, kv::kItemTableSize> ar;
};

TEST_F(ItemFile, MissingFileGivesPlainPlaceholdersAndTablePointsIntoSlots) {
  load();
  for (int i = 0; i < kv::kItemTableSize; ++i) {
    EXPECT_STREQ(ar[i], i < 28 ? "#L" : "#P") << i;
    EXPECT_EQ(ar[i], buf.data() + (i < 28 ? 38 * i : 1064 + 128 * (i - 28))) << i;
  }
}

TEST_F(ItemFile, FileOfZerosGivesEmptyTexts) {
  write_file(kv::kItemFile, std::string(4800, '\0'));
  load();
  for (int i = 0; i < kv::kItemTableSize; ++i) EXPECT_STREQ(ar[i], "") << i;
}

TEST_F(ItemFile, ShortFileFillsTheStartAndPlaceholdersStayPlain) {
  // 1064 bytes: all names; the paths keep "#P".  A cut inside a slot:
  // the slot keeps what the file gave and ends inside the slot.
  std::string names;
  for (int i = 0; i < 28; ++i) {
    std::string n = "Name " + std::to_string(i);
    names += n + std::string(38 - n.size(), '\0');
  }
  write_file(kv::kItemFile, scrambled(names));
  load();
  EXPECT_STREQ(ar[0], "Name 0");
  EXPECT_STREQ(ar[27], "Name 27");
  for (int i = 28; i < 56; ++i) EXPECT_STREQ(ar[i], "#P") << i;

  write_file(kv::kItemFile, scrambled(std::string(38 + 5, 'x')));
  load();
  EXPECT_STREQ(ar[0], std::string(37, 'x').c_str());  // no zero byte: cut at the slot's end
  EXPECT_STREQ(ar[1], "xxxxx");
  EXPECT_STREQ(ar[2], "#L");
}

TEST_F(ItemFile, SlotsWithoutZeroByteEndInsideTheirSlot) {
  // Every byte non-zero, the tail included: no text may run outside its slot.
  write_file(kv::kItemFile, scrambled(std::string(4800, 'A')));
  load();
  for (int i = 0; i < kv::kItemTableSize; ++i)
    EXPECT_EQ(std::strlen(ar[i]), i < 28 ? 37u : 127u) << i;
}

// Mended: the item file is read through a link (kept elsewhere on
// purpose), but what is not a regular file is refused without waiting.
TEST_F(ItemFile, ReadFollowsALinkAndRefusesWhatIsNotAFile) {
  write_file(dir_ + "/kept", scrambled("Kept elsewhere"));
  ASSERT_EQ(::symlink((dir_ + "/kept").c_str(), kv::kItemFile), 0);
  ASSERT_EQ(kv::item_file_read(kv::kItemFile, buf.data(), ar.data()), kv::ItemRead::Ok);
  EXPECT_STREQ(ar[0], "Kept elsewhere");

  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir_ + "/dir").c_str(), 0700), 0);
  for (const char* target : {"fifo", "dir"}) {
    for (bool through_link : {false, true}) {
      std::remove(kv::kItemFile);
      ::rmdir(kv::kItemFile);
      const int made = through_link ? ::symlink((dir_ + "/" + target).c_str(), kv::kItemFile)
                                    : ::rename((dir_ + "/" + target).c_str(), kv::kItemFile);
      ASSERT_EQ(made, 0);
      EXPECT_EQ(kv::item_file_read(kv::kItemFile, buf.data(), ar.data()), kv::ItemRead::NotRegular)
          << target << (through_link ? " through a link" : "");
      EXPECT_STREQ(ar[0], "#L");
      if (!through_link) {
        ASSERT_EQ(::rename(kv::kItemFile, (dir_ + "/" + target).c_str()), 0);
      }
    }
  }
}

TEST_F(ItemFile, LongFileReadsOnly4800BytesAndSaveWrites4800) {
  std::string plain(4800, '\0');
  std::memcpy(&plain[0], "First", 5);
  write_file(kv::kItemFile, scrambled(plain) + std::string(300, 'Z'));
  load();
  EXPECT_STREQ(ar[0], "First");
  ASSERT_EQ(save(), kv::ItemSave::Ok);
  EXPECT_TRUE(read_file(kv::kItemFile) == scrambled(plain));
}

TEST_F(ItemFile, SaveAndLoadKeepTextsAndBytesBehindZerosAndTail) {
  std::string plain(4800, '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(0x20 + i % 95);
  // Every slot ends inside itself, with old text behind its zero byte.
  for (int i = 0; i < kv::kItemTableSize; ++i) plain[kv::slot_offset(i) + 20] = '\0';
  // Full-length texts: a 37-character name, path data of 126 and 127.
  plain[20] = 'x';
  plain[37] = '\0';
  plain[1064 + 20] = plain[1064 + 128 + 20] = 'x';
  plain[1064 + 126] = '\0';
  plain[1064 + 128 + 127] = '\0';
  // Shorter texts with old bytes behind the zero, and the tail as it is.
  plain[38 + 4] = '\0';
  plain[4700] = '\x01';
  plain[4701] = '\xFF';
  write_file(kv::kItemFile, scrambled(plain));
  load();
  EXPECT_EQ(std::strlen(ar[0]), 37u);
  EXPECT_EQ(std::strlen(ar[28]), 126u);
  EXPECT_EQ(std::strlen(ar[29]), 127u);
  EXPECT_TRUE(std::string(buf.data(), buf.size()) == plain);

  std::strcpy(ar[5], "Changed");
  ASSERT_EQ(save(), kv::ItemSave::Ok);
  // The block stays plain text after the save.
  EXPECT_STREQ(ar[5], "Changed");
  std::memcpy(&plain[38 * 5], "Changed", 8);
  EXPECT_TRUE(std::string(buf.data(), buf.size()) == plain);
  std::string file = read_file(kv::kItemFile);
  ASSERT_EQ(file.size(), 4800u);
  EXPECT_TRUE(file == scrambled(plain));
  // Stored bytes differ from the plain ones by the offset; zeros stay zero.
  EXPECT_EQ(static_cast<unsigned char>(file[0]),
            static_cast<unsigned char>(plain[0] - kv::kScrambleOffset));
  EXPECT_EQ(file[37], '\0');

  buf.fill('\0');
  load();
  EXPECT_TRUE(std::string(buf.data(), buf.size()) == plain);
}

TEST_F(ItemFile, SaveKeepsNoTemporaryFileAndTheFileMode) {
  write_file(kv::kItemFile, std::string(4800, '\0'));
  ASSERT_EQ(::chmod(kv::kItemFile, 0640), 0);
  load();
  ASSERT_EQ(save(), kv::ItemSave::Ok);
  struct stat st;
  ASSERT_EQ(::stat(kv::kItemFile, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::system("test $(ls -A | wc -l) -eq 1"), 0);
}

TEST_F(ItemFile, FailedRenameLeavesOldFileAndPlainBlock) {
  // A directory in the file's place cannot be replaced by a file.
  ASSERT_EQ(::mkdir(kv::kItemFile, 0755), 0);
  write_file(std::string(kv::kItemFile) + "/keep", "old");
  kv::item_table_init(buf.data(), ar.data());
  std::strcpy(ar[0], "Plain");
  EXPECT_EQ(save(), kv::ItemSave::WriteFailed);
  EXPECT_STREQ(ar[0], "Plain");
  EXPECT_EQ(read_file(std::string(kv::kItemFile) + "/keep"), "old");
  EXPECT_EQ(std::system("test $(ls -A | wc -l) -eq 1"), 0);  // no temporary file left
}

TEST_F(ItemFile, UncreatableFileIsACreateFailure) {
  // The current directory is gone: nothing can be created in it.
  std::string gone = dir_ + "/gone";
  ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  kv::item_table_init(buf.data(), ar.data());
  EXPECT_EQ(save(), kv::ItemSave::CreateFailed);
  EXPECT_STREQ(ar[0], "#L");
}

}  // namespace
