// Every miniSEED input that ever crashed the importer, kept in crashes/ and
// named for its fault: each is imported again and must end as an answer (a
// report or a written file), never as a crash, a read beyond a record or a
// huge allocation (the sanitizer build shows those).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mseed_import.h"
#include "run.h"

namespace {

TEST(ImportCrashes, EveryKeptInputEndsAsAnAnswer) {
    struct row {
        const char *file;
        int status;
        const char *problem;  // part of the report; "" when the import succeeds
    };
    const std::vector<row> rows = {
        // Samples below the doubles' normal range: the scale's logarithm was
        // minus infinity.
        {"float64_denormal.mseed", IMPORT_OK, ""},
        {"float_sample_not_a_number.mseed", IMPORT_DAMAGED, "a sample is not a finite number"},
        // Integer records joined by float ones: the trace's block was still
        // sized for the integers' 16-bit first decoding.
        {"integer_then_float_records_joined.mseed", IMPORT_OK, ""},
        {"record_length_beyond_file.mseed", IMPORT_DAMAGED, "record length 1048576 does not fit the file"},
        {"sample_count_beyond_record.mseed", IMPORT_DAMAGED, "3900 samples do not fit the record"},
        // The damaged rate would turn a 2 s gap into billions of samples.
        {"sample_rate_gap_beyond_memory.mseed", IMPORT_DAMAGED, "damaged timing in XY.GAP..HHZ"},
    };
    const std::string crashes = source_dir() + "/tests/import/crashes";
    std::string listed;
    for (const row &r : rows) listed += std::string(r.file) + " ";
    ASSERT_EQ(folder_names(crashes), listed) << "every kept input has its row, in name order";

    const std::string dir = make_temp_dir("import-crashes");
    for (const row &r : rows) {
        import_request request{};
        request.inputs = {crashes + "/" + r.file};
        request.output = dir + "/OUT.DMX";
        request.settings.max_gap = 60.0;
        request.quiet = true;
        import_outcome outcome;
        EXPECT_EQ(import_files(request, outcome), r.status) << r.file << ": " << outcome.problem;
        EXPECT_NE(outcome.problem.find(r.problem), std::string::npos) << r.file << ": " << outcome.problem;
        if (r.status == IMPORT_OK) {
            EXPECT_FALSE(outcome.traces.empty()) << r.file;
        }
        std::filesystem::remove(request.output);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
