#include "event_fixture.h"
#include "eventfile.h"
#include "run.h"
#include "seed_id.h"
#include "wavelib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class EventFile : public testing::Test {
  protected:
    void SetUp() override { dir = make_temp_dir("eventfile"); }
    void TearDown() override {
        st_reset_streams();
        std::filesystem::remove_all(dir);
    }
    // The bytes of an event file holding the traces alone.
    std::string traces(const std::vector<fixture_trace> &t, const std::vector<int16_t> &trailing = {}) {
        EXPECT_TRUE(write_event_file(dir + "/part.dmx", t, trailing));
        return read_file(dir + "/part.dmx");
    }
    // The bytes of a comment structure on a trace, as the importer writes
    // the channel's miniSEED name after it.
    std::string comment_on_trace(const std::string &text) {
        comment c{};
        c.structure_identifier = ST_DESCRIPTRACE;
        c.field_number = ST_NO_NUMBER;
        c.comment_length = static_cast<int16_t>(text.size());
        c.unused = ST_NO_NUMBER;
        std::string block(reinterpret_cast<const char *>(&c), sizeof c);
        block += text;
        std::string name = dir + "/comment.dmx";
        FILE *f = st_open(name.c_str(), "wb");
        st_put(block.data(), ST_COMMENT, static_cast<int32_t>(block.size()), f);
        st_close(f);
        return read_file(name);
    }
    std::string dir;
};

fixture_trace trace(const char *station, char component = 'z') {
    fixture_trace t;
    t.station = station;
    t.component = component;
    t.start_time = 1197000000.0;
    t.samples = noise_samples(200, 20, 0, 1);
    return t;
}

// The traces are those the picker visits, each named by the comment right
// after it: a time code, a trace with damaged timing and their comments are
// passed over, the latter named on standard error when asked.
TEST_F(EventFile, TheTracesThePickerVisitsWithTheirNames) {
    fixture_trace damaged = trace("BAD");
    damaged.rate = 0.0f;
    const std::string file = dir + "/EV.DMX";
    write_file(file, traces({trace("AVN")}) + comment_on_trace("SEED NC.AVN.00.HHZ") + traces({trace("IRIG")}) +
                         comment_on_trace("SEED XX.IRIG..LOG") + traces({damaged}) +
                         comment_on_trace("SEED XX.BAD..HHZ") + traces({trace("KHMB", 'n')}));
    for (int flags : {0, EVENT_SAMPLES | EVENT_NAME_LEFT}) {
        SCOPED_TRACE(flags);
        event_file event;
        testing::internal::CaptureStderr();
        ASSERT_EQ(read_event_file(file.c_str(), flags, event), EVENT_OK);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(event.traces.size(), 2u);
        const event_trace &avn = event.traces[0], &khmb = event.traces[1];
        EXPECT_EQ(source_name(avn.id), "NC.AVN.00.HHZ");
        EXPECT_EQ(source_name(khmb.id), "unk.KHMB..N");
        EXPECT_STREQ(khmb.pick.station, "KHMB");
        EXPECT_EQ(khmb.component, 'N');
        // The positions the visits seek to: right after each descriptor.
        EXPECT_EQ(avn.file_position, 1);
        EXPECT_EQ(khmb.file_position, 7);
        EXPECT_EQ(khmb.pick.file_position, 7);
        EXPECT_EQ(avn.samples.size(), flags & EVENT_SAMPLES ? 200u : 0u);
        if (flags & EVENT_NAME_LEFT)
            EXPECT_EQ(err, "\nWARNING: Damaged time or rate, trace of station BAD z ignored: " + file + "\n");
        else EXPECT_EQ(err, "");
    }
}

TEST_F(EventFile, NoTraceAndMultiplexedDataAreTold) {
    struct {
        const char *name;
        std::string bytes;
        int status;
    } cases[] = {
        {"empty", "", EVENT_NO_TRACE},
        {"time code only", traces({trace("IRIGB")}), EVENT_NO_TRACE},
        {"multiplexed after a trace", traces({trace("AVN")}, {ST_MUXDATA}), EVENT_MULTIPLEXED},
    };
    for (const auto &c : cases) {
        const std::string file = dir + "/EV.DMX";
        write_file(file, c.bytes);
        event_file event;
        EXPECT_EQ(read_event_file(file.c_str(), 0, event), c.status) << c.name;
    }
}

}  // namespace
