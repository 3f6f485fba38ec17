// The location information panel: the pick lines in words and the residual
// line from the listing of the last location, each compared with the text
// drawn by itself at the panel's places.
#include "screen_fixture.h"

namespace {

// A station line of the listing: the code in columns 2-5, the residuals and
// weights in their columns, 130 characters in all.
std::string station_line(const std::string &code, const std::string &p_res, const std::string &p_wt,
                         const std::string &s_res, const std::string &s_wt) {
    // Columns count from 1 and string positions from 0, so column 2 is position 1. Each text must
    // have exactly the width it replaces: a shorter one would shrink the line and pull the later
    // fields to the left.
    std::string line(130, ' ');
    line.replace(1, 4, code);
    line.replace(54, 5, p_res);
    line.replace(60, 5, p_wt);
    line.replace(116, 5, s_res);
    line.replace(123, 4, s_wt);
    return line;
}

// Header, "ORIGIN" line, the summary with `number` in columns 52-54, two
// lines, then the station lines.
std::string listing(const std::string &number, const std::vector<std::string> &stations) {
    std::string summary(60, ' ');
    // The number must be three characters wide, as " 12" is, to fill columns 52-54 and no more.
    summary.replace(51, 3, number);
    std::string text = " LOCATION OF THE EVENT\r\n  DATE    ORIGIN    LAT      LONG\r\n" + summary +
                       "\r\n\r\n"
                       "  STN  DIST  AZM\r\n";
    for (const std::string &s : stations) text += s + "\r\n";
    return text;
}

// LOCINF draws first and its screen is copied; drawn() then wipes the plot and builds the
// reference on it, so the two are compared as saved pixels.
class PanelTest : public ScreenTest {
  protected:
    // What the panel should show, drawn with the plain text primitives.
    static std::vector<uint8_t> drawn(const std::string &p_line, const std::string &s_line,
                                      const std::string &residuals) {
        FILBOX(0.0f, 0.0f, 10.0f, 8.0f, 0);
        PENCLR(11);
        if (!p_line.empty()) VECTXT(0.0f, 0.27f, 0.15f, p_line.c_str(), 0.0f, static_cast<int16_t>(p_line.size()));
        if (!s_line.empty()) VECTXT(0.0f, 0.03f, 0.15f, s_line.c_str(), 0.0f, static_cast<int16_t>(s_line.size()));
        // A negative count centres the text on x, while the positive counts above start it there.
        VECTXT(5.0f, 0.62f, 0.12f, residuals.c_str(), 0.0f, static_cast<int16_t>(-static_cast<int>(residuals.size())));
        return screen();
    }
};

TEST_F(PanelTest, PickLinesAndResiduals) {
    // 10:30:15.25 plus 125 and 200 samples at 100 per second.
    const std::string p_time = "P: 12/23/26 10:30 16.50", s_time = "S: 12/23/26 10:30 17.25";
    const std::string abc = station_line("ABCZ", "-0.12", " 1.00", " 0.23", "0.50");
    const std::string no_residuals = "NO RESIDUAL INFORMATION FOR THIS TRACE";
    // The pick line is built as time, onset, first motion, weight and coda; a value without a
    // word, such as onset 7 or motion 9, and a coda of 0 are left out. ABC matches ABCZ but not
    // ABCD, and the first matching line wins. Position -4.0e9 at 100 per second is 40,000,000 s,
    // or 462 days 23:06:40, before the start, which gives 09/16/25 11:23 35.25.
    struct {
        const char *name;
        const char *station;
        std::string listing;  // empty: none
        double p_position, s_position;
        int16_t p_weight, p_onset, p_first_motion, coda, s_weight, s_onset, s_first_motion;
        std::string p_line, s_line, residuals;
    } cases[] = {
        {"no listing, P with every word", "ABC", "", 125.0, 0.0, 1, ONSET_IMPULSIVE, FM_UP, 45, 5, 0, 0,
         p_time + ", IMPULSIVE, UP, WHT=1, FMP=45", "", "NO LOCATION FILE FOR THIS EVENT"},
        {"a three-letter station finds its residuals, the first of two entries", "ABC",
         listing(" 12", {station_line("ABCD", "-9.99", " 9.99", " 9.99", "9.99"), abc,
                         station_line("ABCZ", " 5.55", " 5.55", " 5.55", "5.55")}),
         125.0, 200.0, 5, ONSET_NONE, FM_NOISE, 0, 2, ONSET_EMERGENT, FM_POOR_DOWN, p_time + ", NOISE, WHT=5",
         s_time + ", EMERGENT, POOR DOWN, WHT=2", "P-RES=-0.12  P-WT= 1.00    S-RES= 0.23  S-WT=0.50"},
        {"a position below one sample draws no line", "ABC", listing("   ", {abc}), 0.9, 200.0, 1, ONSET_EMERGENT,
         FM_POOR_UP, 0, 3, 7, 9, "", s_time + ", WHT=3", "P-RES=-0.12  P-WT= 1.00    S-RES= 0.23  S-WT=0.50"},
        {"a position beyond 32 bits still draws its line", "ABC", "", -4.0e9, 0.0, 2, 0, 0, 0, 5, 0, 0,
         "P: 09/16/25 11:23 35.25, WHT=2", "", "NO LOCATION FILE FOR THIS EVENT"},
        {"letters in the summary's columns 52-54", "ABC", listing("1X2", {abc}), 0.0, 0.0, 5, 0, 0, 0, 5, 0, 0, "", "",
         no_residuals},
        {"a station the listing does not name", "ABCD", listing(" 12", {abc}), 0.0, 0.0, 5, 0, 0, 0, 5, 0, 0, "", "",
         no_residuals},
        {"a line past the table's end is still taken", "XYZ",
         listing(" 12", {abc, "short line ends the table", station_line("XYZZ", " 0.01", " 0.02", " 0.03", "0.04")}),
         0.0, 0.0, 5, 0, 0, 0, 5, 0, 0, "", "", "P-RES= 0.01  P-WT= 0.02    S-RES= 0.03  S-WT=0.04"},
    };
    open();
    // The listing beside the location setting, named after the input file's
    // own base name, however long.
    strcpy(location, "LOC\\");
    strcpy(input_file, "C:\\DATA\\NC_PSM_2007120702123974.DMX");
    // SetUp made the scratch folder the current one, so the relative location LOC leads here.
    std::filesystem::create_directory(dir + "/LOC");
    const std::string listing_path = dir + "/LOC/NC_PSM_2007120702123974.PRT";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a case with an empty listing would find the one written for the case
        // before it.
        std::filesystem::remove(listing_path);
        if (!c.listing.empty()) write_file(listing_path, c.listing);
        strcpy(record.station, c.station);
        record.p_weight = c.p_weight;
        record.p_onset = c.p_onset;
        record.p_first_motion = c.p_first_motion;
        record.coda = c.coda;
        record.s_weight = c.s_weight;
        record.s_onset = c.s_onset;
        record.s_first_motion = c.s_first_motion;

        FILBOX(0.0f, 0.0f, 10.0f, 8.0f, 0);
        // Colour 3 is neither the colour of the expected text nor the one the pen must be left in,
        // so a colour that LOCINF did not set itself would show.
        PENCLR(3);
        LOCINF(record, start_time, rate, c.p_position, c.s_position, input_file, location);
        // Checked before drawn(), which changes the pen to 11.
        EXPECT_EQ(plot_current.colour, 15);
        const std::vector<uint8_t> shown = screen();
        EXPECT_TRUE(shown == drawn(c.p_line, c.s_line, c.residuals));
    }
}

// Colour 14 everywhere first makes the cleared area stand out as 0. The three points put its right
// edge between x 8.9 and 9.1 and its top between y 0.7 and 0.8.
TEST_F(PanelTest, ClearsItsStripOnly) {
    open();
    FILBOX(0.0f, 0.0f, 10.0f, 8.0f, 14);
    LOCINF(record, start_time, rate, 0.0, 0.0, input_file, location);
    const std::vector<uint8_t> s = screen();
    EXPECT_EQ(pixel(s, row_of(0.7f), column_of(8.9f)), 0);
    EXPECT_EQ(pixel(s, row_of(0.7f), column_of(9.1f)), 14);
    EXPECT_EQ(pixel(s, row_of(0.8f), column_of(1.0f)), 14);
}

}  // namespace
