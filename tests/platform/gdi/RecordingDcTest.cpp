/*
 * Drives a recording DC through fills, blits, text and edges and compares its log with the
 * expected lines, then checks that the pixels were painted as well and that an ordinary DC logs
 * nothing.
 */
#include "platform/gdi/RecordingDc.h"

#include <gtest/gtest.h>

#include "platform/testing/Pixels.h"

using platform::gdi::CreateRecordingDC;
using platform::gdi::RecordedLines;
using platform::gdi::RecordTextOut;

namespace {

TEST(RecordingDcTest, LogsFillsBlitsAndTextOutsInLogicalUnits) {
    HDC dc = CreateRecordingDC(100, 100);
    ASSERT_NE(dc, nullptr);
    SetMapMode(dc, MM_TWIPS);
    // In MM_TWIPS 1440 units make an inch and y grows upwards, so the rectangle reaches down to
    // -720.
    RECT r{0, 0, 1440, -720};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    SetMapMode(dc, MM_TEXT);
    RECT small{1, 2, 3, 4};
    FrameRect(dc, &small, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
    InvertRect(dc, &small);
    BitBlt(dc, 0, 0, 16, 16, dc, 8, 8, SRCCOPY);
    // No brush was selected, so the log shows the DC's default white one.
    PatBlt(dc, 0, 0, 2, 2, PATINVERT);
    const int dx[2] = {120, 130};
    RecordTextOut(dc, 1440, 720, u"Hé", dx, "Box/-16", RGB(0, 0, 0));
    RECT edge{0, 0, 10, 10};
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    std::vector<std::string> expected = {
        "FillRect 0,0,1440,-720 solid #FF0000",
        "FrameRect 1,2,3,4 syscolor 15",
        "InvertRect 1,2,3,4",
        "BitBlt 0,0,16,16 from 8,8 SRCCOPY",
        "PatBlt 0,0,2,2 PATINVERT solid #FFFFFF",
        "ExtTextOut 1440,720 'Hé' dx=120,130 font=Box/-16 #000000",
        "DrawEdge 0,0,10,10 edge=10 flags=15",  // its inner fills are not logged
    };
    // Coordinates are logged as passed, before mapping to pixels.
    EXPECT_EQ(RecordedLines(dc), expected);
    // The drawing really happened too: an inch by half an inch at 96 dpi.
    testing_support::Image image = testing_support::Image::Of(dc);
    // 1440 twips are 96 pixels and 720 are 48, so (95, 47) is the last filled pixel.
    EXPECT_EQ(image.At(95, 47), RGB(255, 0, 0));
    platform::gdi::ClearRecording(dc);
    EXPECT_TRUE(RecordedLines(dc).empty());
    DeleteObject(red);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(RecordingDcTest, OrdinaryDcsRecordNothing) {
    testing_support::MemoryDc dc(2, 2);
    // Recording text on a DC without a log must be harmless.
    RecordTextOut(dc.dc(), 0, 0, u"x", nullptr, "f", 0);
    EXPECT_TRUE(RecordedLines(dc.dc()).empty());
}

}  // namespace
