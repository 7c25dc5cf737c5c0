/*
 * Checks the two conversions an entry goes through before it becomes glyphs: upper-casing in
 * Unicode, then mapping to one Windows-1251 byte per character. Both must keep the number of
 * characters, since a lost or added one would shift all that follows on the panel. A surrogate
 * pair counts as one character, although it takes two QChars.
 */
#include "ticker/text_codes.h"

#include <gtest/gtest.h>

using ticker::upperCased;
using ticker::windows1251Codes;

namespace {
// Upper-casing goes first because it works on Unicode text: "ж" becomes "Ж" and then 198.
std::vector<std::uint8_t> codesOf(const QString& entry) { return windows1251Codes(upperCased(entry)); }
}  // namespace

TEST(TextCodes, UpperCasedThenWindows1251) {
    struct Case {
        const char* name;
        QString entry;
        std::vector<std::uint8_t> codes;
    } cases[] = {
        {"latin", QStringLiteral("abc!"), {'A', 'B', 'C', '!'}},
        {"zhe", QStringLiteral("ж"), {198}},
        {"yo", QStringLiteral("ё"), {168}},
        {"cyrillic word", QStringLiteral("привет"), {207, 208, 200, 194, 197, 210}},
        {"capitals stay", QStringLiteral("ЖЁ"), {198, 168}},
        {"euro and numero exist in the code page", QStringLiteral("€№"), {0x88, 0xB9}},
        {"ukrainian yi has a code", QStringLiteral("ї"), {0xAF}},
        {"empty", QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codesOf(c.entry), c.codes);
    }
}

TEST(TextCodes, CharactersWithoutACodeAndBrokenSurrogatesKeepTheirPlaceAsBlanks) {
    // Halves of a surrogate pair, used to build broken text by hand. A half without its partner
    // counts as one character and gives one blank. High, high, low is therefore two characters:
    // the first high stands alone and the other two units form a pair. NUL differs from these, as
    // it has a code of its own, 0, and is not replaced by a space.
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
    struct Case {
        const char* name;
        QString text;
        std::vector<std::uint8_t> codes;
    } cases[] = {
        {"CJK", QStringLiteral("A中B"), {'A', ' ', 'B'}},
        {"Greek", QStringLiteral("Ω"), {' '}},
        {"emoji is one character", QStringLiteral("A😀B"), {'A', ' ', 'B'}},
        {"lone high surrogate", QString("A") + high + "B", {'A', ' ', 'B'}},
        {"lone low surrogate", QString("A") + low + "B", {'A', ' ', 'B'}},
        {"high surrogate at the end", QString("A") + high, {'A', ' '}},
        {"two high surrogates", QString(high) + high + low, {' ', ' '}},
        {"NUL", QString(QChar(0)) + "A", {0, 'A'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windows1251Codes(c.text), c.codes);
    }
}

// One character to one: the text keeps its length, so it scrolls the same.
TEST(TextCodes, UpperCasingGivesEachCharacterItsOwnUpperCase) {
    struct Case {
        const char* name;
        QString text, upper;
    } cases[] = {
        {"Latin", QStringLiteral("abc xyz ABC 09"), QStringLiteral("ABC XYZ ABC 09")},
        {"Cyrillic", QStringLiteral("абвгд эюя"), QStringLiteral("АБВГД ЭЮЯ")},
        {"ё and й", QStringLiteral("ёй"), QStringLiteral("ЁЙ")},
        {"Ukrainian and Belarusian letters", QStringLiteral("їєіґў"), QStringLiteral("ЇЄІҐЎ")},
        {"ß stays (no one-character upper case)", QStringLiteral("straße"), QStringLiteral("STRAßE")},
        {"the ligature ﬀ stays", QStringLiteral("ﬀ"), QStringLiteral("ﬀ")},
        {"ŉ stays (its upper case is two characters)", QStringLiteral("ŉ"), QStringLiteral("ŉ")},
        {"Latin letters with accents", QStringLiteral("éàç"), QStringLiteral("ÉÀÇ")},
        // 𐐨 (Deseret, beyond the BMP) has a one-character upper case, 𐐀.
        {"a surrogate pair is one character", QStringLiteral("a\U00010428b"), QStringLiteral("A\U00010400B")},
        {"a lone surrogate stays", QStringLiteral("a") + QChar(0xD801) + QStringLiteral("b"),
         QStringLiteral("A") + QChar(0xD801) + QStringLiteral("B")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString upper = upperCased(c.text);
        EXPECT_EQ(upper, c.upper);
        // size() counts UTF-16 units. The Deseret pair passes because its capital is a pair too,
        // while turning "ß" into "SS" would make the text one unit longer.
        EXPECT_EQ(upper.size(), c.text.size());
    }
}

TEST(TextCodes, AHundredThousandCharactersConvertInPlace) {
    QString text;
    for (int i = 0; i < 100'000; ++i)
        text += (i % 3 == 0 ? QStringLiteral("ж") : i % 3 == 1 ? QStringLiteral("q") : QStringLiteral("中"));
    const auto codes = codesOf(text);
    // One code per character means an index in the text is also an index in the codes. 99,999 is
    // divisible by 3 and holds "ж"; 99,998 leaves 2, the character without a code; 99,997 leaves
    // 1, the "q". A slip anywhere earlier would move these three values.
    ASSERT_EQ(codes.size(), 100'000u);
    EXPECT_EQ(codes[99'999], 198);
    EXPECT_EQ(codes[99'998], ' ');
    EXPECT_EQ(codes[99'997], 'Q');
}
