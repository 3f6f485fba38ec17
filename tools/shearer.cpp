// SHEARER: drops the header line of a punch file by way of ERASEME.PUN.
#include "tools.h"

#include "platform.h"

#include <vector>

static const char TEMP_NAME[] = "ERASEME.PUN";

int shearer(const std::string &tail) {
    const char *punch_name = tail.c_str();
    // Creating the temporary file would empty a punch file of that name.
    if (tool_same_file(punch_name, TEMP_NAME)) unhandled_failure(FAIL_BAD_NAME, punch_name);
    FILE *out = tool_open(TEMP_NAME, "wb");
    FILE *in = tool_open(punch_name, "rb");
    std::vector<char> line(TOOL_LINE_MAX + 1);
    if (text_read_record(in, line.data(), TOOL_LINE_MAX) < 0) unhandled_failure(FAIL_PAST_END, punch_name);
    int length;
    while ((length = text_read_record(in, line.data(), TOOL_LINE_MAX)) >= 0)
        tool_write_record(out, line.data(), length < TOOL_LINE_MAX ? length : TOOL_LINE_MAX, TEMP_NAME);
    tool_close(in, punch_name);
    tool_close(out, TEMP_NAME);
    // The shortened copy is complete: only now does it take the punch
    // file's place, in one step where the file system allows it. Like the
    // interpreter's COPY and ERASE, the outcome is not checked.
    if (dos_replace(TEMP_NAME, punch_name) != 0 && dos_copy(TEMP_NAME, punch_name) == 0) dos_remove(TEMP_NAME);
    return 0;
}
