#include "ticker/text_codes.h"

#include <gtest/gtest.h>

using ticker::upperCased;
using ticker::windows1251Codes;

namespace {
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

TEST(TextCodes, UpperCasingFollowsTheToolkitForUnicode) {
    EXPECT_EQ(upperCased(QStringLiteral("жё ab")), QStringLiteral("ЖЁ AB"));
    EXPECT_EQ(upperCased(QStringLiteral("straße")), QString("straße").toUpper());
}

TEST(TextCodes, AHundredThousandCharactersConvertInPlace) {
    QString text;
    for (int i = 0; i < 100'000; ++i)
        text += (i % 3 == 0 ? QStringLiteral("ж") : i % 3 == 1 ? QStringLiteral("q") : QStringLiteral("中"));
    const auto codes = codesOf(text);
    ASSERT_EQ(codes.size(), 100'000u);
    EXPECT_EQ(codes[99'999], 198);
    EXPECT_EQ(codes[99'998], ' ');
    EXPECT_EQ(codes[99'997], 'Q');
}
