// The table of export formats: what pickexport -f takes, the file each
// format is written to and what writes it. Adding a format is a line here
// and its writer; pickexport and pickfolder take their options, usage
// texts, outputs and clean-up from the table.
#pragma once

#include <string>

// Only the writers need the records (export.h): the programs that name the
// formats' files read this header alone.
struct export_event;

// QuakeML is built only with libxml2 (QK_HAVE_QUAKEML comes with the
// export_format_list target); without it the table simply lacks it.
#ifdef QK_HAVE_QUAKEML
#define EXPORT_FORMAT_QUAKEML(X) X("quakeml", ".xml", "QuakeML", "QuakeML 1.2", quakeml_document, true)
#else
#define EXPORT_FORMAT_QUAKEML(X)
#endif

// In the order pickexport writes them:
//   X(name in -f, extension, title, title with version, writer, needs libxml2)
// Every writer is int (const export_event &, std::string &bytes, std::string &problem),
// returning EXPORT_OK or EXPORT_FAILED with problem set.
#define EXPORT_FORMAT_TABLE(X)                                                                      \
    EXPORT_FORMAT_QUAKEML(X)                                                                        \
    X("nll", ".obs", "NonLinLoc observations", "NonLinLoc observations", nonlinloc_document, false) \
    X("csv", ".csv", "CSV", "CSV", csv_document, false)

// A format as the programs that only name its files see it (no writer, so
// that they link none).
struct export_format {
    const char *name;        // its word in pickexport -f
    const char *extension;   // of its file, with the dot
    const char *title;       // in running text: "QuakeML"
    const char *full_title;  // with its version where it has one: "QuakeML 1.2"
    bool needs_libxml2;
};

#define EXPORT_FORMAT_ENTRY(name, extension, title, full_title, writer, xml) {name, extension, title, full_title, xml},
constexpr export_format EXPORT_FORMATS[] = {EXPORT_FORMAT_TABLE(EXPORT_FORMAT_ENTRY)};
#undef EXPORT_FORMAT_ENTRY
constexpr int EXPORT_FORMAT_COUNT = static_cast<int>(sizeof EXPORT_FORMATS / sizeof EXPORT_FORMATS[0]);

// The index of the format with this -f name, or -1.
inline int find_export_format(const std::string &name) {
    for (int i = 0; i < EXPORT_FORMAT_COUNT; i++)
        if (name == EXPORT_FORMATS[i].name) return i;
    return -1;
}

// Writes the event in the format of that index into bytes (in the
// export_formats library, which links every writer).
//   returns EXPORT_OK, or EXPORT_FAILED with problem set.
int export_document(int format, const export_event &event, std::string &bytes, std::string &problem);
