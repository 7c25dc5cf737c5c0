// Text laid into frames gives what Lumatick shows for the same text: as a
// scroll, frame o holds the seven columns Lumatick's scan sends at scroll
// step o; one character a frame, each frame is the character's glyph.

#include "animation/text_frames.h"

#include <gtest/gtest.h>

#include "ticker/glyph_table.h"
#include "ticker/ticker_state.h"

using animation::FrameStore;
using animation::TextLayout;

namespace {

FrameStore::Frame frameOfContent(panel::ContentSource& content) {
    FrameStore::Frame f{};
    for (int c = 0; c < 7; ++c) {
        const panel::RowFlags rows = content.rows(c);
        for (int r = 0; r < 7; ++r) f[std::size_t(7 * c + r)] = rows[std::size_t(r)];
    }
    return f;
}

}  // namespace

TEST(TextIntoFrames, AScrollIsTheColumnsLumatickSendsStepByStep) {
    ticker::GlyphTable table;
    ticker::BuildGlyphTable(table);
    for (const char* text : {"A", "Vudi 7x7!", "привет, мир", "ß€"}) {
        SCOPED_TRACE(text);
        const QString entry = QString::fromUtf8(text);
        const std::vector<FrameStore::Frame> frames = animation::textFrames(entry, TextLayout::Scroll);
        ticker::TickerState lumatick(table);
        std::unique_ptr<panel::ContentSource> shown = lumatick.stringCommand(entry);
        ASSERT_TRUE(shown);
        // One frame a scroll step, up to where Lumatick's scroll wraps to 0.
        ASSERT_EQ(std::int64_t(frames.size()), 7 * (lumatick.textLength() - 1));
        for (std::size_t o = 0; o < frames.size(); ++o) {
            ASSERT_EQ(lumatick.scrollOffset(), std::int64_t(o));
            ASSERT_EQ(frames[o], frameOfContent(*shown)) << "step " << o;
            if (auto next = lumatick.scrollStep()) shown = std::move(next);
        }
        EXPECT_EQ(lumatick.scrollOffset(), 0) << "the scroll wrapped after the last frame";
    }
}

TEST(TextIntoFrames, OneCharacterAFrameIsLumatickSymbolOfEach) {
    ticker::GlyphTable table;
    ticker::BuildGlyphTable(table);
    const QString entry = QString::fromUtf8("aЖ9 ");
    const std::vector<FrameStore::Frame> frames = animation::textFrames(entry, TextLayout::CharacterPerFrame);
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        ticker::TickerState lumatick(table);
        auto symbol = lumatick.symbolCommand(entry.mid(i, 1));
        ASSERT_TRUE(symbol);
        EXPECT_EQ(frames[std::size_t(i)], frameOfContent(*symbol)) << "character " << i;
    }
    EXPECT_EQ(frames[3], FrameStore::Frame{}) << "the space is blank";
    EXPECT_NE(frames[0], FrameStore::Frame{}) << "upper-cased: 'a' shows as A";
}
