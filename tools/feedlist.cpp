// FEEDLIST: the location program's response file for one event.
#include "tools.h"

#include "platform.h"

// For "QUAKE FILE=A.TXT" this gives event QUAKE and file A.TXT. An EVENT= without a value yields
// EPIFINDR, not the first word.
void feedlist_names(const std::string &tail, std::string &file_name, std::string &event) {
    if (!tail_key(tail, "FILE=", file_name) || file_name.empty()) file_name = "FEEDLIST.TXT";
    if (!tail_key(tail, "EVENT=", event)) tail_word(tail, 0, event);
    else if (event.empty()) event = "EPIFINDR";
}

int feedlist(const std::string &tail) {
    std::string file_name, event;
    feedlist_names(tail, file_name, event);
    replacement r;
    FILE *f = output_open_or_fail(file_name.c_str(), r);
    // The three lines keep this order, and the named file is replaced after all of them are
    // written.
    for (const char *extension : {".INP", ".PRT", ".PUN"})
        write_line_or_fail(f, (event + extension).c_str(), file_name.c_str());
    replace_commit_or_fail(r, file_name.c_str());
    return 0;
}
