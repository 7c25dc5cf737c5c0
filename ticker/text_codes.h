#pragma once
// Text as the panel sees it: upper-cased the way the window toolkit does it
// for Unicode text, then one Windows-1251 code per character. The glyph table
// is indexed by those codes.

#include <QString>
#include <cstdint>
#include <vector>

namespace ticker {

QString upperCased(const QString& text);

// One code per character (a surrogate pair is one character). A character
// that Windows-1251 has no code for, and a lone surrogate, become the space,
// so it shows blank and still takes its seven columns.
std::vector<std::uint8_t> windows1251Codes(const QString& text);

}  // namespace ticker
