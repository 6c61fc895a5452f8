// The editor's decisions on typed text.
#include "editor/edit_logic.h"

#include <cstring>

#include "editor/edit_texts.h"
#include "menu/items.h"
#include "platform/pc/scancodes.h"

namespace kv::edlogic {

namespace {
// Folds only a to z, so code page 437 letters from 0x80 up are compared as they stand.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool same_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (upper(text[i]) != upper(word[i])) return false;
  return true;
}

// There is no bounds check: dst needs text.size() + 1 bytes, 6 for ABORT, and must not overlap
// text.
void store_text(char* dst, std::string_view text) {
  std::memcpy(dst, text.data(), text.size());
  dst[text.size()] = '\0';
}

ListingPick listing_choice(std::string_view text) {
  if (text.empty()) return {ListingChoice::Leave, 0};
  // Must come before the length test, which would turn the four letters of EXIT into Wrong.
  if (same_word(text, edtext::EX_T)) return {ListingChoice::Leave, 0};
  if (text.size() > 1) return {ListingChoice::Wrong, 0};
  const char c = upper(text[0]);
  if (c >= 'A' && c <= 'D') return {ListingChoice::Listing, c};
  return {ListingChoice::Wrong, 0};
}

ItemChoice item_choice(std::string_view text) {
  if (text.empty() || text == "8") return ItemChoice::Leave;
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '7') return ItemChoice::Item;
  return ItemChoice::Wrong;
}

// On Esc the name filter stores ABORT, and on an empty Enter CYCLE4, so those keys and the typed
// words end up in the same branches here.
FieldCommand name_command(std::string_view text) {
  if (same_word(text, edtext::kAbort)) return FieldCommand::Abort;
  if (same_word(text, edtext::kCycle4)) return FieldCommand::Cycle4;
  if (same_word(text, edtext::kDelete)) return FieldCommand::Delete;
  return FieldCommand::Text;
}

// CYCLE4 is no command here: typed as a path, it comes back as Text.
FieldCommand path_command(std::string_view text) {
  if (same_word(text, edtext::kAbort)) return FieldCommand::Abort;
  if (same_word(text, edtext::kDelete)) return FieldCommand::Delete;
  return FieldCommand::Text;
}

// No range check: 'C' and 'c' both give 2, but a character outside A to D gives a number outside 0
// to 3.
int listing_number(char listing) { return upper(listing) - 'A'; }

TypedKey typed_key(int scan, int ascii, bool cp437, bool full) {
  namespace sc = platform::scan;
  if (scan == sc::kUnmapped && ascii == 0) return cp437 ? TypedKey::Refuse : TypedKey::Other;
  const bool text = (ascii >= 0x20 && ascii <= 0x7E) || (cp437 && ascii >= 0x80 && ascii <= 0xFF);
  if (text) {
    // The scramble byte is turned down even when there is room. With a maximum of 4, EXIT fits and
    // a fifth character ends here.
    if (ascii == kScrambleOffset || full) return cp437 ? TypedKey::Refuse : TypedKey::Other;
    return TypedKey::Store;
  }
  // Control characters, but for the keys the filters act on.
  const bool control = ascii != 0 && ascii < 0x20 && scan != sc::kEnter && scan != sc::kEsc && scan != sc::kBackspace;
  // With cp437 on, a Tab (0x09) is refused with a sound; with it off the same key is Other. Enter,
  // Esc and Backspace stay Other in both modes, so the filter can act on them without a beep.
  return cp437 && control ? TypedKey::Refuse : TypedKey::Other;
}
int listing_name_index(char listing, int n) { return kv::name_index(listing_number(listing), n); }
int listing_path_index(char listing, int n) { return kv::path_index(listing_number(listing), n); }

}  // namespace kv::edlogic
