// The editor's own texts, byte for byte in code page 437, and its colours.
#pragma once
#include <array>
#include <string_view>

namespace kv::edtext {

// Colours.
constexpr int kPlain = 0x07;        // light gray on black
// In these attribute bytes the high hex digit is the background and the low one the text: 0x1F is
// white (F) on blue (1).
constexpr int kFrame = 0x1F;        // white on blue
constexpr int kShade = 0x17;        // light gray on blue
constexpr int kCyan = 0x30;         // black on cyan
constexpr int kCyanWhite = 0x3F;    // white on cyan
constexpr int kRed = 0x4F;          // white on red
constexpr int kMagenta = 0x5E;      // yellow on magenta
constexpr int kGray = 0x70;         // black on light gray
constexpr int kGrayLine = 0x78;     // dark gray on light gray
constexpr int kActive = 0x0F;       // white on black
// This is kGray with the top bit set, the bit that makes text blink: 0x70 + 0x80 = 0xF0.
constexpr int kBlinkGray = 0xF0;    // black on light gray, blinking

// Arrow characters; the frame characters are the menu's (menu/draw.h).
constexpr unsigned char kArrowDown = 0x19, kArrowUp = 0x18;

// Command words.
constexpr std::string_view EX_T = "EXIT";
// Not only typed: the name and path filters store this word on Esc, and the path filter also on an
// empty Enter. Filters and command tests share the constant, so they cannot drift apart.
constexpr std::string_view kAbort = "ABORT";
constexpr std::string_view kCycle4 = "CYCLE4";
constexpr std::string_view kDelete = "DELETE";
// Fills all 37 columns of a name line, as Itm_blnkE does, while kDeletedPath is just two
// characters.
constexpr std::string_view kDeletedName = "####################################L";
constexpr std::string_view kDeletedPath = "#L";
static_assert(kDeletedName.size() == 37);

// Put over each item row before the menu lines are drawn again. It must be as wide as the longest
// name, 37 characters, or the tail of a longer old name would stay beside a shorter new one.
constexpr std::string_view Itm_blnkE = "                                     ";
static_assert(Itm_blnkE.size() == 37);

// A text put at a position with its colour.
struct Placed {
  // Row comes before column here, but put_text takes the column first, so callers pass p.col and
  // then p.row.
  int row, col, attr;
  std::string_view text;
};

// Edit cycle 1.
constexpr std::array<Placed, 11> kPanel1 = {{
    {0, 19, kFrame, " Korvane  (Accessor System Setup Editor) "},
    {1, 2, kFrame, "Nov. 2001  Ver. 1.5.1"},
    {1, 58, kFrame, " Korvane Menu Shell "},
    {3, 14, kCyan, " Operational Program Listings .... (Edit Cycle #1) "},
    {5, 10, kCyanWhite, " (A).Korvane Main Accessor       (C).Korvane Subaccessor #2 "},
    {6, 10, kCyanWhite, " (B).Korvane Subaccessor #1      (D).Korvane Subaccessor #3 "},
    {9, 6, kGray, " At the prompt below, type the relative enclosed letter to the left "},
    {10, 6, kGray, " of the Operational Program Listing, and press (ENTER). To Exit the "},
    {11, 6, kGray, " Korvane Editor, type (EXIT), and press (ENTER), or press (ESCAPE). "},
    {12, 6, kMagenta,
     "              Edit Cycle (1) <\xC4\xC4\xC4\xC4\xC4\xC4\xC4> (4) Start Point              "},
    {14, 25, kCyan, " Edit Cycle #1 *Primary Base "},
}};

// The save prompt: rows 8 to 17 from column 30.
constexpr int kSaveRow = 8, kSaveCol = 30;
constexpr std::array<std::string_view, 10> kSavePrompt = {{
    "                                 ",
    "             Korvane             ",
    "                                 ",
    "   Configuration Changes Have    ",
    "   Been Detected. These Changes  ",
    "   Have Not Been Saved To Disk.  ",
    "                                 ",
    "   Save Changes To Disk Y/N ?    ",
    "                                 ",
    "                                 ",
}};
// Drawn from column 37 on row 17, the last row of the save prompt (8 + 9), so its 19 characters
// stay inside the prompt's columns 30 to 62.
constexpr std::string_view kUpdating = " Up Dating To Disk ";

// The line common to cycles 2 to 4, and the listing names on it.
constexpr std::string_view kActiveLine =
    "   Active Edit Cycle For \xC4\xC4\xC4\xC4>                                      ";
// In the order of listing_number, A to D as 0 to 3, and matching the letters shown in kPanel1: C
// is entry 2, Subaccessor #2.
constexpr std::array<std::string_view, 4> kListingNames = {
    {"Main Accessor", "Subaccessor #1", "Subaccessor #2", "Subaccessor #3"}};
constexpr std::string_view kItemNoLabel = "Item No.# = ";

// The numbers offered here are those item_choice accepts: 1 to 7 pick an item, and 8 leaves as Esc
// does.
constexpr std::array<Placed, 7> kPanel2 = {{
    {3, 14, kGray, "    Accessor Item Listings .... (Edit Cycle #2)     "},
    {5, 10, kGray, "  (1).Item #1    (3).Item #3    (5).Item #5    (7).Item #7  "},
    {6, 10, kGray, "  (2).Item #2    (4).Item #4    (6).Item #6    (8).Exit...  "},
    {9, 6, kMagenta, "  At the prompt below, type an item number enclosed to the left of  "},
    {10, 6, kMagenta, "  the selections, and press (ENTER). To return to Program Listings, "},
    {11, 6, kMagenta, "  type ( 8 ), and press (ENTER), or press (ESCAPE).                 "},
    {14, 25, kCyan, " Edit Cycle #2 *Secondary Base "},
}};

// Shared by panels 3 and 4 on row 5, so it must keep the 60 columns that widths_hold expects
// there.
constexpr std::string_view kDeleteLine =
    "   Enter The (DELETE) command to remove the current item.   ";

// The blank text on row 6 carries the cyan block down a second row, where panel 4 has its warning
// about characters.
constexpr std::array<Placed, 7> kPanel3 = {{
    {3, 14, kCyan, " Accessor Window Screen Name .....  (Edit Cycle #3) "},
    {5, 10, kCyan, kDeleteLine},
    {6, 10, kCyan, "                                                            "},
    {9, 6, kCyanWhite, "  At the prompt below, enter the Screen Name that will apear in the "},
    {10, 6, kCyanWhite, "  the selections window. A max of up to 37 characters allowed. To   "},
    {11, 6, kCyanWhite, "  return to Item Number Selections, press (ESCAPE) ... ...          "},
    {14, 25, kCyan, "         Edit Cycle #3         "},
}};

// The title on row 3 is 53 characters, one more than in panels 2 and 3, which is why widths_hold
// makes an exception for this panel.
constexpr std::array<Placed, 7> kPanel4 = {{
    {3, 14, kRed, " Accessor Item Path Data. (Edit Cycle #4 last cycle) "},
    {5, 10, kCyan, kDeleteLine},
    {6, 10, kCyan, "  Do not enter the characters, (> < | ?) with Dos programs. "},
    {9, 6, kGray, "    At the prompt below, enter the Path Data. All programs must     "},
    {10, 6, kGray, "    comply with Dos rules. A maximun of up to 126 characters. To    "},
    {11, 6, kGray, "    return to Edit Cycle #2, press (ESCAPE)   .... ....             "},
    {14, 25, kRed, "         Edit Cycle #4         "},
}};

// This notice and the next are not measured by widths_hold, so a change in their length goes
// unnoticed at compile time.
constexpr std::string_view kNameDeleted =
    "Window Name Data Has Been Deleted ... Press ( Esc ) ...";
constexpr std::string_view kPathDeleted =
    "Path Data Has Been Deleted   ...   Press ( Esc )   ...";

// The input filters.
constexpr std::string_view kTypeHere = "Type your input at the prompt in the text box below.";
// Drawn on row 17, right above the text box that starts on row 18. At 60 characters it lies within
// the 78 columns clear_prompt blanks by default.
constexpr std::string_view kKeysHere = "Backspace and left arrow is in effect. Press (Esc) to Abort.";

// Runs at compile time. Stacked texts form one coloured block, so a text a character short or long
// would leave a ragged edge on the screen.
constexpr bool widths_hold() {
  for (const auto& p : kPanel1)
    if (p.row == 12 && p.text.size() != 68) return false;
  // The list holds pointers of one type, so these three panels must have the same number of
  // entries; a panel of another size would not compile here.
  for (const auto* t : {&kPanel2, &kPanel3, &kPanel4})
    for (const auto& p : *t) {
      // Tested in order: row 3 wants 52, rows 5 and 6 want 60, row 14 wants 31, and what remains,
      // rows 9 to 11, wants 68. A text placed on a new row falls into one of these cases by its
      // row number alone.
      std::size_t want = p.row == 3 ? 52 : p.row <= 6 ? 60 : p.row == 14 ? 31 : 68;
      if (p.row == 3 && t == &kPanel4) want = 53;
      if (p.text.size() != want) return false;
    }
  for (auto s : kSavePrompt)
    if (s.size() != 33) return false;
  // Entry 2 of kPanel1 is the menu shell title: from column 58 its 20 characters end at column 77,
  // inside the frame's edge at 79. It is picked by index, so an entry inserted before it would
  // make this test measure another text.
  return kActiveLine.size() == 68 && kUpdating.size() == 19 && kPanel1[2].text.size() == 20;
}
// Stops the build of each source that includes this header.
static_assert(widths_hold(), "a panel text has the wrong width");

}  // namespace kv::edtext
