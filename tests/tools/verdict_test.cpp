// VERDICT runs: the summary and station table shown, the question, the
// answer as exit status.
#include "fixtures.h"
#include "run.h"

#include <gtest/gtest.h>

namespace {

// A station line with every field of the table in its columns; the
// columns between them hold 'x', so a column read off by one shows.
//  ABCZ  12.3 123     IPU0      12.34                   -0.12  1.00         0.12   1.23      45  1.2 ES 2 15.67        0.23  1.00
// ....+....1....+....2....+....3....+....4....+....5....+....6....+....7....+....8....+....9....+....0....+....1....+....2....+..
std::string station_line(const std::string &stn, size_t length = 132) {
    // At least 127 columns are filled whatever the length asked for, because the last field starts
    // at column 124 and is four wide. Shorter lines are cut only at the end.
    std::string line(length > 127 ? length : 127, 'x');
    // Columns count from 1, as on the ruler above. As many characters are replaced as the text
    // has, so the line keeps its length and later fields stay in place.
    auto put = [&line](int col, const std::string &text) {
        line.replace(static_cast<size_t>(col - 1), text.size(), text);
    };
    // A "1" in this column would be a page mark and end the table.
    line[0] = ' ';
    // The name should have four characters: ABCZ fills columns 2 to 5 and column 6 stays 'x'. A
    // shorter name would leave an 'x' inside the field.
    put(2, stn);
    put(7, " 12.3");
    put(13, "123");
    put(21, "IPU0");
    put(31, "12.34");
    put(55, "-0.12");
    put(61, " 1.00");
    put(74, " 0.12");
    put(82, "1.23");
    put(91, " 45");
    put(95, " 1.2");
    put(100, "ES 2");
    put(105, "15.67");
    put(117, " 0.23");
    put(124, "1.00");
    return line.substr(0, length);
}

// The output row for station_line with the same name. The order differs from the listing: IPU0
// moves from before the P seconds to after the P weight, and ES 2 goes to the end.
std::string row(const std::string &stn) {
    return stn + "  12.3 123 12.34 -0.12 1.00 IPU0 0.12 1.23  45  1.2 15.67  0.23 1.00 ES 2\n";
}

// Printed in place of the listing's own station header, which is not copied to the output.
const std::string table_header = " STN  DIST AZM P-SEC P-RES P-WT PRMK CALX XMAG FMP FMAG S-SEC S-RES S-WT SRMK\n";
// There is no line end after the question, so a repeated one follows on the same line, after the
// bells.
const std::string question = "QUIT PICKING (Q), RE-PICK EVENT (R), SAVE LOCATION AND CONTINUE (S), \n"
                             "DELETE EVENT AND CONTINUE (D), OR KEEP EVENT AND CONTINUE (K) ? ";
const std::string no_location = "\a\a\a \n------ EPIF COULD NOT LOCATE EVENT -----\n";

const std::string origin = "  DATE    ORIGIN    LAT N     LONG E    DEPTH   MAG NO GAP DMIN  RMS  ERH  ERZ";
const std::string summary = " 261223 1030 15.23 46-12.34   7-23.45  10.00  1.23 12 123  4.5 0.12  0.5  1.0 BA";
const std::string stn_header = "  STN  DIST  AZM  AIN PRMK HRMN  P-SEC  TPOBS  TPCAL ...";

// A listing as the location program leaves it: a first page, the summary,
// two lines, the station table and a page after it.
std::vector<std::string> listing(const std::vector<std::string> &stations, bool page_after = true) {
    std::vector<std::string> lines = {"1 EPIFINDR", " TEST RUN", "", origin, summary, "", stn_header};
    lines.insert(lines.end(), stations.begin(), stations.end());
    // The second ORIGIN line checks that nothing behind the table is shown. Without this page the
    // table runs to the end of the file, which counts as no location.
    if (page_after) lines.insert(lines.end(), {"1 PAGE 2", origin, " more"});
    return lines;
}

// Runs the program in a directory of its own, with the keys as its input. The file name is in
// capitals while the default argument is not, so the listing is found only through the upper-cased
// tail.
run_result verdict(const std::string &listing_text, const std::string &keys, const std::string &arg = "ev0012.prt") {
    std::string dir = make_temp_dir("verdict");
    write_file(dir + "/EV0012.PRT", listing_text);
    return run_program("verdict", {arg}, dir, keys);
}

TEST(Verdict, AnswersAndStatuses) {
    // ABCZ comes twice because a repeated station must keep both its rows, in listing order.
    std::string text = dos_text(listing({station_line("ABCZ"), station_line("DEFN"), station_line("ABCZ")}));
    std::string shown = origin + "\n" + summary + "\n" + table_header + row("ABCZ") + row("DEFN") + row("ABCZ") + " \n";
    struct {
        const char *keys;
        int status;
        int questions;
    } cases[] = {
        {"R\n", 1, 1},          {"s\r\n", 2, 1}, {"  D  \n", 3, 1},
        {"k\n", 4, 1},          {"Q\n", 5, 1},   {"SAVE\nS\n", 2, 2},  // refused, asked again
        {"\nx\nrr\nq\n", 5, 4},
    };
    for (const auto &c : cases) {
        run_result r = verdict(text, c.keys);
        EXPECT_EQ(r.status, c.status) << c.keys;
        std::string expected = shown + question;
        // Starts at 1 because the first question is already in the expected text. The keys
        // "\nx\nrr\nq\n" hold three refused lines, so three more questions follow, each after
        // three bells.
        for (int i = 1; i < c.questions; i++) expected += "\a\a\a" + question;
        EXPECT_EQ(r.out, expected) << c.keys;
        EXPECT_EQ(r.err, "");
    }
}

TEST(Verdict, SummaryAndTableEdges) {
    // The summary already has 80 characters, so the padding is empty here. It must not grow
    // longer, or the unsigned subtraction would wrap to a huge count.
    std::string full_summary = summary + std::string(80 - summary.size(), '#');  // 80 characters
    // The extra character stands in front and is missing from the expected output, so the line
    // loses its first character, not its last.
    std::string long_summary = "x" + full_summary;                               // 81 characters
    std::string second_origin = "  ORIGIN (second solution)";
    struct {
        const char *name;
        std::vector<std::string> lines;
        std::string shown;
    } cases[] = {
        {"80-character summary line",
         {origin, full_summary, stn_header, station_line("ABCZ"), ""},
         origin + "\n" + full_summary + "\n" + table_header + row("ABCZ")},
        {"81-character summary line",
         {origin, long_summary, stn_header, station_line("ABCZ"), ""},
         origin + "\n" + full_summary + "\n" + table_header + row("ABCZ")},
        {"two ORIGIN lines",
         {origin, summary, " ", second_origin, " second summary", stn_header, station_line("ABCZ"), ""},
         origin + "\n" + summary + "\n" + second_origin + "\n second summary\n" + table_header + row("ABCZ")},
        {"129-character station line ends the table",
         {origin, summary, stn_header, station_line("ABCZ"), station_line("SHRT", 129), station_line("DEFN")},
         origin + "\n" + summary + "\n" + table_header + row("ABCZ")},
        {"page mark ends the table",
         {stn_header, station_line("ABCZ"), "1" + station_line("DEFN").substr(1)},
         table_header + row("ABCZ")},
        {"ORIGIN line is not the header",
         {"  STN ORIGIN", summary, stn_header, station_line("ABCZ"), ""},
         "  STN ORIGIN\n" + summary + "\n" + table_header + row("ABCZ")},
        {"header right after ORIGIN",
         {origin, "  STN", station_line("ABCZ"), ""},
         origin + "\n  STN\n" + table_header + row("ABCZ")},
        {"STN beyond column 6 is no header",
         {"    STN", station_line("ABCZ"), "   STN", station_line("DEFN"), ""},
         table_header + row("DEFN")},
    };
    // Each ORIGIN line is shown with the line after it, and that line can still serve as the
    // station header. STN in columns 4 to 6 makes a header, one column further right does not.
    // Once a short line or a page mark has ended the table, later station lines are ignored, even
    // those of full length.
    for (const auto &c : cases) {
        run_result r = verdict(dos_text(c.lines), "K\n");
        EXPECT_EQ(r.status, 4) << c.name;
        EXPECT_EQ(r.out, c.shown + " \n" + question) << c.name;
    }
}

// The message comes after whatever was already shown, even complete station rows, when no line
// ends the table. The question still follows, and "d" still gives status 3.
TEST(Verdict, NoLocation) {
    struct {
        const char *name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"empty listing", "", ""},
        {"no table header", dos_text({"1 EPIFINDR", origin, summary, " INSUFFICIENT DATA"}),
         origin + "\n" + summary + "\n"},
        {"ends right after ORIGIN", dos_text({"1 EPIFINDR", origin}), origin + "\n"},
        {"table to the end of the file", dos_text(listing({station_line("ABCZ"), station_line("DEFN")}, false)),
         origin + "\n" + summary + "\n" + table_header + row("ABCZ") + row("DEFN")},
    };
    for (const auto &c : cases) {
        run_result r = verdict(c.text, "d\n");
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_EQ(r.out, c.shown + no_location + " \n" + question) << c.name;
    }
}

TEST(Verdict, UnhandledFailures) {
    std::string text = dos_text(listing({station_line("ABCZ")}));
    struct {
        const char *name;
        std::string arg, keys, message;
    } cases[] = {
        {"no listing", "NONE.PRT", "R\n", "File not found: NONE.PRT"},
        {"empty command tail", "", "R\n", "Bad file name"},
        {"end of input while asking", "EV0012.PRT", "SAVE\n", "Input past end of file"},
        {"no input at all", "EV0012.PRT", "", "Input past end of file"},
    };
    for (const auto &c : cases) {
        run_result r = verdict(text, c.keys, c.arg);
        // Statuses 1 to 5 are answers, so a failure has to end above them to be told apart. In the
        // first two cases "R" is there to be read, and a run that got as far as the question would
        // end with 1.
        EXPECT_GT(r.status, 5) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
}

}  // namespace
