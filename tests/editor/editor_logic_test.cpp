// The editor's decisions on typed text and where its fields go.
#include <gtest/gtest.h>

#include "editor/edit_logic.h"
#include "platform/pc/scancodes.h"

namespace {

using namespace kv::edlogic;

// The whole text decides, not its first letter: one letter from A to D in either case picks a
// listing, and empty text or EXIT in any mix of cases leaves. Prefixes such as "E" and "EXI" are
// wrong, and " A" is wrong because blanks are not trimmed.
TEST(EditorLogic, Cycle1TakesALetterExitOrNothing) {
  struct Case {
    const char* text;
    ListingChoice choice;
    // Expected as a capital even when the typed letter is small; the 0 in the other rows is only a
    // filler.
    char listing;
  };
  const Case cases[] = {
      {"", ListingChoice::Leave, 0},      {"EXIT", ListingChoice::Leave, 0},
      {"exit", ListingChoice::Leave, 0},  {"eXiT", ListingChoice::Leave, 0},
      {"a", ListingChoice::Listing, 'A'}, {"b", ListingChoice::Listing, 'B'},
      {"C", ListingChoice::Listing, 'C'}, {"d", ListingChoice::Listing, 'D'},
      {"E", ListingChoice::Wrong, 0},     {"1", ListingChoice::Wrong, 0},
      {"AB", ListingChoice::Wrong, 0},    {"XY", ListingChoice::Wrong, 0},
      {"EXI", ListingChoice::Wrong, 0},   {" A", ListingChoice::Wrong, 0},
  };
  for (const auto& c : cases) {
    const auto pick = listing_choice(c.text);
    // The quotes in the message keep empty text and a leading blank visible when a row fails.
    EXPECT_EQ(pick.choice, c.choice) << '"' << c.text << '"';
    // The listing letter is compared only for a Listing result, so the test sets no rule for its
    // value in the other two.
    if (c.choice == ListingChoice::Listing) {
      EXPECT_EQ(pick.listing, c.listing) << c.text;
    }
  }
}

TEST(EditorLogic, Cycle2TakesOneToSevenEightOrNothing) {
  for (const char* t : {"1", "4", "7"}) EXPECT_EQ(item_choice(t), ItemChoice::Item) << t;
  for (const char* t : {"", "8"}) EXPECT_EQ(item_choice(t), ItemChoice::Leave) << t;
  // Only a single character counts: "8" leaves, but "88" is wrong, just as "1" is an item and "12"
  // is not.
  for (const char* t : {"0", "9", "A", "12", "88", " 1", "-"})
    EXPECT_EQ(item_choice(t), ItemChoice::Wrong) << t;
}

TEST(EditorLogic, CommandWordsInAnyCase) {
  EXPECT_EQ(name_command("ABORT"), FieldCommand::Abort);
  EXPECT_EQ(name_command("abort"), FieldCommand::Abort);
  EXPECT_EQ(name_command("Cycle4"), FieldCommand::Cycle4);
  EXPECT_EQ(name_command("dElEtE"), FieldCommand::Delete);
  // The match covers the full text, so one trailing blank or extra letter turns a command into
  // ordinary text.
  EXPECT_EQ(name_command("DELETE "), FieldCommand::Text);
  EXPECT_EQ(name_command("ABORTS"), FieldCommand::Text);
  // EXIT leaves the listing choice, but in a name field it is plain text.
  EXPECT_EQ(name_command("EXIT"), FieldCommand::Text);
  // Path data knows no CYCLE4: it is stored as typed.
  EXPECT_EQ(path_command("CYCLE4"), FieldCommand::Text);
  EXPECT_EQ(path_command("Abort"), FieldCommand::Abort);
  EXPECT_EQ(path_command("delete"), FieldCommand::Delete);
}

// Names fill slots 0 to 27 and paths 28 to 55, seven to a listing, with items counted from 1. For
// C item 3 the name slot is 2 * 7 + 2 = 16, and its path lies 28 further on, at 44.
TEST(EditorLogic, SlotsOfListingsAndItems) {
  EXPECT_EQ(listing_name_index('A', 1), 0);
  EXPECT_EQ(listing_path_index('A', 1), 28);
  EXPECT_EQ(listing_name_index('B', 1), 7);
  EXPECT_EQ(listing_path_index('C', 3), 44);
  EXPECT_EQ(listing_name_index('D', 7), 27);
  EXPECT_EQ(listing_path_index('D', 7), 55);
}

// Positions run on across 80-column rows starting from row 19, column 0. Position 79 is the last
// on row 19, 80 starts row 20 at column 0, and 126 gives column 126 - 80 = 46.
TEST(EditorLogic, InputPositionsWrapOntoTheSecondRow) {
  EXPECT_EQ(input_row(1), 19);
  EXPECT_EQ(input_col(1), 1);
  EXPECT_EQ(input_row(79), 19);
  EXPECT_EQ(input_col(79), 79);
  EXPECT_EQ(input_row(80), 20);
  EXPECT_EQ(input_col(80), 0);
  EXPECT_EQ(input_row(126), 20);
  EXPECT_EQ(input_col(126), 46);
}

// What the filters do with a key: off, as always (only 0x20..0x7E stored,
// the rest silent); with KORVANE_CP437_INPUT letters from 0x80 up stored
// but for the byte that is stored as zero, and every refused character
// sounds.
TEST(EditorLogic, TypedKeysWithAndWithoutCodePage437Input) {
  namespace sc = kv::platform::scan;
  constexpr int kNoScan = 0;
  struct Case {
    // As an int, ascii keeps codes from 0x80 up positive and prints as a number in the failure
    // message.
    int scan, ascii;
    bool full;
    TypedKey off, on;
  } cases[] = {
      {0x1E, 'a', false, TypedKey::Store, TypedKey::Store},
      {0x39, ' ', false, TypedKey::Store, TypedKey::Store},
      {0x1E, 'a', true, TypedKey::Other, TypedKey::Refuse},         // the line is full
      {kNoScan, 0x82, false, TypedKey::Other, TypedKey::Store},     // e acute
      {kNoScan, 0xE1, false, TypedKey::Other, TypedKey::Store},     // sharp s
      {kNoScan, 0xFF, false, TypedKey::Other, TypedKey::Store},     // no-break space
      {kNoScan, 0x82, true, TypedKey::Other, TypedKey::Refuse},
      {kNoScan, 0xB5, false, TypedKey::Other, TypedKey::Refuse},    // stored as the zero
      {sc::kUnmapped, 0, false, TypedKey::Other, TypedKey::Refuse}, // no code page 437 letter
      {sc::kTab, 9, false, TypedKey::Other, TypedKey::Refuse},
      {0x1E, 1, false, TypedKey::Other, TypedKey::Refuse},          // Ctrl-A
      {sc::kEnter, 13, false, TypedKey::Other, TypedKey::Other},
      {sc::kEsc, 27, false, TypedKey::Other, TypedKey::Other},
      {sc::kBackspace, 8, false, TypedKey::Other, TypedKey::Other},
      {sc::kLeft, 0, false, TypedKey::Other, TypedKey::Other},
      {sc::kF1, 0, true, TypedKey::Other, TypedKey::Other},
  };
  // Each key runs with the input switch off and on in the same build, since typed_key takes the
  // switch as its third argument. A full line turns 'a' from Store into Other when off, but into
  // Refuse when on.
  for (const Case& c : cases) {
    EXPECT_EQ(typed_key(c.scan, c.ascii, false, c.full), c.off) << c.scan << " " << c.ascii;
    EXPECT_EQ(typed_key(c.scan, c.ascii, true, c.full), c.on) << c.scan << " " << c.ascii;
  }
}

}  // namespace
