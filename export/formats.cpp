// The writers of the format table.
#include "formats.h"

#include "export.h"

#ifdef QK_HAVE_QUAKEML
#include "quakeml.h"
#endif

namespace {

// The text formats cannot fail; they take the writers' common form.
int nonlinloc_document(const export_event &event, std::string &bytes, std::string &problem) {
    problem.clear();
    bytes = nonlinloc_observations(event);
    return EXPORT_OK;
}

int csv_document(const export_event &event, std::string &bytes, std::string &problem) {
    problem.clear();
    bytes = picks_csv(event);
    return EXPORT_OK;
}

using writer = int (*)(const export_event &, std::string &, std::string &);

// The macro picks the fifth of the six fields in a table row, so WRITERS holds its functions in
// the order EXPORT_FORMATS has in formats.h. One index therefore means the same format in both
// arrays.
#define EXPORT_FORMAT_WRITER(name, extension, title, full_title, writer, xml) writer,
const writer WRITERS[] = {EXPORT_FORMAT_TABLE(EXPORT_FORMAT_WRITER)};
#undef EXPORT_FORMAT_WRITER
static_assert(sizeof WRITERS / sizeof WRITERS[0] == EXPORT_FORMAT_COUNT, "a writer for every format");

}  // namespace

// The -1 that find_export_format gives for an unknown name ends in the range check, with bytes
// left empty. For a valid index, problem is left to the writer.
int export_document(int format, const export_event &event, std::string &bytes, std::string &problem) {
    bytes.clear();
    if (format < 0 || format >= EXPORT_FORMAT_COUNT) {
        problem = "no such export format";
        return EXPORT_FAILED;
    }
    return WRITERS[format](event, bytes, problem);
}
