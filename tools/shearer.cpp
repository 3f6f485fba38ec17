// SHEARER: drops the header line of a punch file by way of ERASEME.PUN.
// Only a header line goes: a punch file shortened before keeps its first
// summary line when SHEARER runs on it again.
#include "tools.h"

#include "platform.h"

#include <string_view>
#include <vector>

static const char TEMP_NAME[] = "ERASEME.PUN";

int shearer(const std::string &tail) {
    const char *punch_name = tail.c_str();
    // The punch file cannot be its own temporary copy.
    if (dos_same_file(punch_name, TEMP_NAME)) unhandled_failure(FAIL_BAD_NAME, punch_name);
    // The copy is written whole before it takes the name ERASEME.PUN, and
    // an existing ERASEME.PUN (a link too) is replaced, never written into.
    replacement temp;
    FILE *out = replace_open_or_fail(TEMP_NAME, temp);
    FILE *in = open_or_fail(punch_name, "rb");
    std::vector<char> line(TOOL_LINE_MAX + 1);
    int first = text_read_record(in, line.data(), TOOL_LINE_MAX);
    if (first < 0) unhandled_failure(FAIL_PAST_END, punch_name);
    if (!punch_header_line(
            std::string_view(line.data(), static_cast<size_t>(first < TOOL_LINE_MAX ? first : TOOL_LINE_MAX)))) {
        close_or_fail(in, punch_name);
        replace_abandon(temp);
        fflush(stdout);
        fprintf(stderr, "NO HEADER LINE, LEFT UNCHANGED: %s\n", punch_name);
        return 0;
    }
    int length;
    while ((length = text_read_record(in, line.data(), TOOL_LINE_MAX)) >= 0)
        write_record_or_fail(out, line.data(), length < TOOL_LINE_MAX ? length : TOOL_LINE_MAX, TEMP_NAME);
    close_or_fail(in, punch_name);
    replace_commit_or_fail(temp, TEMP_NAME);
    // The shortened copy is complete: only now does it take the punch
    // file's place, renamed or (on another file system) copied whole. A
    // punch file that keeps its old content is a failure, not a success.
    int status = dos_move_over(TEMP_NAME, punch_name);
    if (status) unhandled_failure(status, punch_name);
    return 0;
}
