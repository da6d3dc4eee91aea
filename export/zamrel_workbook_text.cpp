/*
 * Repairs the UTF-8, makes hidden characters visible, then cuts to length.
 */
#include "export/zamrel_workbook_text.h"

#include "export/zamrel_utf8.h"
#include "sensors/zamrel_visible_text.h"

namespace {

constexpr std::size_t kCellCharacters = 32767;

}  // namespace

std::string workbook_text(std::string_view text) {
  std::string well_formed;
  well_formed.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char32_t code = zamrel_utf8::next(text, at);
    // kIllFormed is replaced before append(), which would encode it as bytes that are not UTF-8.
    zamrel_utf8::append(well_formed, code == zamrel_utf8::kIllFormed || code == 0xFFFE || code == 0xFFFF ? 0xFFFD : code);
  }
  const std::string shown = visible_text(well_formed);
  // Cut last, as visible_text() can lengthen the text; whole characters are stepped over, so none
  // is split.
  std::size_t at = 0;
  for (std::size_t characters = 0; at < shown.size() && characters < kCellCharacters; ++characters) {
    zamrel_utf8::next(shown, at);
  }
  return shown.substr(0, at);
}
