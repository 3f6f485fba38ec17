// The location listing reader: lines, the markers of the summary and the
// table, and the station fields by their columns.
#include "listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Number of blanks appended to a setting below; the expected file names come out without them.
constexpr size_t LOCATION_PAD = 100;

// A stream over the given bytes.
FILE *stream_of(const std::string &bytes) {
    // tmpfile opens in binary mode and fwrite gets the byte count, so CR LF pairs and NUL bytes
    // reach the reader unchanged. The file disappears at fclose.
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

// Passes the text through listing_read, so the marker and field tests work on a line as the reader
// fills it, not on one built by hand.
listing_line line_of(const std::string &text) {
    listing_line line;
    FILE *f = stream_of(text + "\r\n");
    EXPECT_EQ(listing_read(f, line), 0);
    fclose(f);
    return line;
}

TEST(Listing, ReadsLinesWithTheirOwnLength) {
    std::string long_line(LISTING_LINE_MAX + 10, 'a');
    // CR LF, a bare LF and the end of the file each end a line here. The empty second line must
    // come back as a line of length 0, not as the end of the stream.
    FILE *f = stream_of("first\r\n\nORIGIN\n" + long_line + "\r\nlast");
    listing_line line;
    const struct {
        // length counts the whole line, kept what was stored of it: ten characters past
        // LISTING_LINE_MAX raise the first but not the second.
        int length, kept;
        const char *start;
    } expected[] = {{5, 5, "first"},
                    {0, 0, ""},
                    {6, 6, "ORIGIN"},
                    {LISTING_LINE_MAX + 10, LISTING_LINE_MAX, "aaa"},
                    {4, 4, "last"}};
    for (const auto &e : expected) {
        ASSERT_EQ(listing_read(f, line), 0);
        EXPECT_EQ(line.length, e.length);
        EXPECT_EQ(line.kept, e.kept);
        EXPECT_EQ(strncmp(line.text, e.start, strlen(e.start)), 0);
    }
    // The unterminated last line was still delivered; the call after it gives -1 and clears the
    // length, which stood at 4.
    EXPECT_EQ(listing_read(f, line), -1);
    EXPECT_EQ(line.length, 0);
    fclose(f);
}

TEST(Listing, SummaryAndTableMarkers) {
    EXPECT_TRUE(listing_is_origin(line_of("  DATE    ORIGIN    LAT"), LISTING_LINE_MAX));
    EXPECT_FALSE(listing_is_origin(line_of("  DATE    ORIGI N"), LISTING_LINE_MAX));
    std::string far = std::string(125, ' ') + "ORIGIN";  // reaches column 131
    EXPECT_TRUE(listing_is_origin(line_of(far), LISTING_LINE_MAX));
    // The second argument limits the columns searched: the word found above is missed here because
    // it ends beyond the panel.
    EXPECT_FALSE(listing_is_origin(line_of(far), LISTING_PANEL_WIDTH));
    // The count of 9 carries the constructor past the NUL; without it the string would be just the
    // A.
    std::string with_nul("A\0 ORIGIN", 9);  // a NUL does not end the line
    EXPECT_TRUE(listing_is_origin(line_of(with_nul), LISTING_LINE_MAX));

    // Up to three blanks may stand before STN. A fourth blank, a gap inside the word or lower case
    // makes the line no header.
    for (const char *header : {"STN", "   STN", "  STN  DIST"})
        EXPECT_TRUE(listing_is_table_header(line_of(header))) << header;
    for (const char *other : {"    STN", "", " ST N", "  stn"})
        EXPECT_FALSE(listing_is_table_header(line_of(other))) << other;

    // The limit lies between 129 and 130 blanks: the shorter line ends the table, the longer does
    // not. A 1 in the first column ends it even at 141 characters.
    EXPECT_FALSE(listing_ends_table(line_of(std::string(130, ' '))));
    EXPECT_TRUE(listing_ends_table(line_of(std::string(129, ' '))));
    EXPECT_TRUE(listing_ends_table(line_of("1" + std::string(140, ' '))));
}

TEST(Listing, SummaryNumber) {
    // Blanks are dropped wherever they stand, so "1 2" reads as 12 and three blanks as 0. Letters
    // give status -1, and the value is still set to 0.
    const struct {
        const char *field;  // columns 52-54
        int status;
        long value;
    } cases[] = {{" 12", 0, 12}, {"   ", 0, 0}, {"1 2", 0, 12}, {"-3 ", 0, -3}, {"AB1", -1, 0}};
    for (const auto &c : cases) {
        long value = 99;
        // The nines on both sides would show up in the number if a column beside the field were
        // read.
        EXPECT_EQ(listing_summary_number(line_of(std::string(51, '9') + c.field + "999"), value), c.status) << c.field;
        EXPECT_EQ(value, c.value) << c.field;
    }
    long value = 99;
    EXPECT_EQ(listing_summary_number(line_of("short"), value), 0);  // blanks beyond the end
    EXPECT_EQ(value, 0);
}

TEST(Listing, StationFieldsByColumn) {
    // Each column holds a letter of its own, so every field shows exactly
    // which columns it was taken from.
    std::string text;
    // Runs through the character codes 33 to 126, none of them a blank, and starts again at column
    // 95, so neighbouring columns differ.
    for (int col = 1; col <= 132; col++) text += static_cast<char>(33 + (col - 1) % 94);
    // Turns 1-based columns, both ends included, into an offset and a length: cols(2, 5) is
    // substr(1, 4).
    auto cols = [&text](int first, int last) {
        return text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
    };
    listing_station s;
    listing_station_read(line_of(text), s);
    const struct {
        const char *name, *field;
        int first, last;
    } fields[] = {
        {"stn", s.stn, 2, 5},         {"dist", s.dist, 7, 11},      {"azm", s.azm, 13, 15},
        {"prmk", s.prmk, 21, 24},     {"p_sec", s.p_sec, 31, 35},   {"p_res", s.p_res, 55, 59},
        {"p_wt", s.p_wt, 61, 65},     {"calx", s.calx, 74, 78},     {"xmag", s.xmag, 82, 85},
        {"fmp", s.fmp, 91, 93},       {"fmag", s.fmag, 95, 98},     {"srmk", s.srmk, 100, 103},
        {"s_sec", s.s_sec, 105, 109}, {"s_res", s.s_res, 117, 121}, {"s_wt", s.s_wt, 124, 127},
    };
    for (const auto &f : fields) EXPECT_EQ(std::string(f.field), cols(f.first, f.last)) << f.name;

    // s still holds the fields of the full line, so blanks in s_wt prove that a short line
    // overwrites them.
    listing_station_read(line_of(" AB"), s);  // short line: blanks beyond its end
    EXPECT_STREQ(s.stn, "AB  ");
    EXPECT_STREQ(s.s_wt, "    ");
}

// The base name runs from the last slash or backslash to the first dot after it, and .PRT is
// added. It follows the setting directly, so an empty or blank setting leaves the name alone.
TEST(Listing, FileNameFromTheSettingAndTheOwnBaseName) {
    const std::string blank(LOCATION_PAD, ' ');
    const struct {
        std::string setting;
        const char *input, *name;
    } cases[] = {
        {"C:\\LOC\\OUT\\" + blank, "C:\\DATA\\NORTHSEA.DMX", "C:\\LOC\\OUT\\NORTHSEA.PRT"},
        {blank, "/home/ana/EV.DMX", "EV.PRT"},  // shorter than eight
        {"LOC\\" + blank, "/data/NC_PSM_2007120702123974.DMX", "LOC\\NC_PSM_2007120702123974.PRT"},
        {blank, "/data/EV.1.DMX", "EV.PRT"},      // up to the first dot
        {"\\ ", "/data.d/EVENT", "\\EVENT.PRT"},  // a dot only in the directory
        {"", "A:\\X.Y\\Q.DMX", "Q.PRT"},
    };
    for (const auto &c : cases) EXPECT_EQ(listing_file_name(c.setting.c_str(), c.input), c.name) << c.input;
}

}  // namespace
