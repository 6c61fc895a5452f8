// The editor's decisions on typed text, and where things go: pure
// functions, so that they can be checked without a screen.
#pragma once
#include <string_view>

namespace kv::edlogic {

// Edit cycle 1: a listing letter, EXIT or Esc.
enum class ListingChoice { Leave, Listing, Wrong };
struct ListingPick {
  ListingChoice choice;
  char listing;  // 'A'..'D' when choice is Listing
};
ListingPick listing_choice(std::string_view text);

// Edit cycle 2: an item number, 8 or Esc.
enum class ItemChoice { Leave, Item, Wrong };
ItemChoice item_choice(std::string_view text);

// Edit cycles 3 and 4: command words, compared without regard to case.
enum class FieldCommand { Abort, Cycle4, Delete, Text };
FieldCommand name_command(std::string_view text);  // ABORT, CYCLE4, DELETE
FieldCommand path_command(std::string_view text);  // ABORT, DELETE

bool same_word(std::string_view text, std::string_view word);

// Copies text into a slot or a filter's buffer, with its zero byte.
void store_text(char* dst, std::string_view text);

// Item table entries of item n (1..7) of listing 'A'..'D'.
int listing_name_index(char listing, int n);
int listing_path_index(char listing, int n);
// Listing 'A'..'D' as 0..3.
int listing_number(char listing);

// What an input filter does with a key it read (scan code and character)
// while its line is `full`.  Store: the character goes into the line.
// Refuse: a character it cannot take; with KORVANE_CP437_INPUT (`cp437`)
// that gives a short sound.  Other: a key the filter handles otherwise,
// or one it ignores.  With `cp437` a code page 437 letter from 0x80 up is
// stored too, but for the byte the item file cannot hold.
enum class TypedKey { Store, Refuse, Other };
TypedKey typed_key(int scan, int ascii, bool cp437, bool full);

// Input position p (1..126) of the filters on the screen.
constexpr int input_row(int p) { return 19 + p / 80; }
constexpr int input_col(int p) { return p % 80; }

}  // namespace kv::edlogic
