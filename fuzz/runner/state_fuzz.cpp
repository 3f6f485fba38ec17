// Arbitrary bytes read as an event folder's NAME.run, the state an earlier
// folder run left: what is read is written again and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "folder_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    event_state state;
    if (!read_event_state(text, state)) {
        if (!state.made.empty() || state.done || state.kept) abort();  // nothing kept from no state
        return 0;
    }
    event_state again;
    if (!read_event_state(event_state_text(state), again)) abort();
    if (again.made != state.made || again.done != state.done || again.kept != state.kept ||
        again.input_inode != state.input_inode || again.input_mtime_ns != state.input_mtime_ns ||
        again.phase_known != state.phase_known || again.phase_hash != state.phase_hash ||
        again.record_known != state.record_known || again.record_hash != state.record_hash)
        abort();
    return 0;
}
