#pragma once
// Text as the panel sees it: upper-cased one character to one character,
// then one Windows-1251 code per character. The glyph table is indexed by
// those codes.

#include <QString>
#include <cstdint>
#include <vector>

namespace ticker {

// Each character's own upper case, never more than one character: ß and the
// ligature ﬀ stay as they are (full Unicode casing would make them "SS" and
// "FF", and the text would grow and scroll differently). A surrogate pair is
// one character; a lone surrogate stays.
QString upperCased(const QString& text);

// One code per character (a surrogate pair is one character). A character
// that Windows-1251 has no code for, and a lone surrogate, become the space,
// so it shows blank and still takes its seven columns.
std::vector<std::uint8_t> windows1251Codes(const QString& text);

}  // namespace ticker
