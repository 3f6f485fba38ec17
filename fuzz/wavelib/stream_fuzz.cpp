// Arbitrary bytes read as a ZEKO file: open, every structure, seeks back and
// forth, push-back, close. A fatal library report is the expected end for a
// damaged file; anything else that stops the run (a crash, a leak, a hang,
// a huge allocation) is a finding.
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"
#include "stream.h"

static jmp_buf after_fatal;
static std::string input_path;

// The library reports damage and would end the program; here the run goes
// on with the next input. Nothing the library allocated is held across the
// jump except what st_reset_streams frees.
[[noreturn]] static void fatal_hook() { longjmp(after_fatal, 1); }

// Gets one structure and frees it; returns st_get's count, or -2 for a
// failure without a block.
static int32_t get_one(FILE *stream) {
    char *block;
    int16_t type;
    int32_t len_struct;
    int32_t count = st_get(block, type, len_struct, stream);
    if (!block) return count == -1 ? -1 : -2;
    // Touch both ends of the block so that a wrong count shows at once.
    if (count > 0) {
        volatile char first = block[0], last = block[count - 1];
        (void)first;
        (void)last;
    }
    st_free(block);
    return count;
}

static void read_stream(uint8_t seed) {
    FILE *stream = st_open(input_path.c_str(), "r+b");
    int32_t structures = 0;
    while (get_one(stream) >= 0) structures++;
    get_one(stream);  // after the end: -1 again, nothing read

    st_seek(stream, 0, 0);
    char *block;
    int16_t type;
    int32_t len_struct;
    st_get(block, type, len_struct, stream);
    if (block && st_unget(block, stream) != 0) st_free(block);
    st_peek(stream);
    get_one(stream);  // the pushed-back block again

    st_seek(stream, -1, 2);
    st_seek(stream, 1, 1);
    st_seek(stream, static_cast<int32_t>(seed % (structures + 2)), 0);
    st_seek(stream, -static_cast<int32_t>(seed % 3), 1);
    st_tell(stream);
    st_seek(stream, structures + 3, 0);  // past the end stops there
    st_rewind(stream);
    get_one(stream);
    st_close(stream);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    input_path = fuzz_scratch_name("zeko-fuzz-", ".dmx");
    st_set_fatal_hook(fatal_hook);
    // Small enough that some inputs take the path that skips the data.
    st_set_block_limit(512);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_write_file(input_path, data, size);
    if (setjmp(after_fatal) == 0) read_stream(size ? data[size - 1] : 0);
    st_reset_streams();  // also closes a stream a fatal report left open
    return 0;
}
