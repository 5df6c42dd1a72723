// tarvex: for every error definition file on the command line, writes a C
// header of #defines and a C source with the error table and init routine.
// This file is the driver (command line and per-file cycle), the definition
// reader and the facility registry lookup.
#include "tarvex.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ErrFac.h"

Cycle cycle;
const char* regdirname = "/etc";

namespace {

const char* const kWordDelims = " \t\n";

// The reader's state belongs to one definition file: every cycle starts
// afresh, so no file writes under an earlier file's facility.
struct Reader {
  bool new_facility = false;
  bool new_severity = false;
  int severity = 0;
  std::int32_t errorcount = 0;
  std::unique_ptr<ErrorFacility> errfacility;
};
Reader reader;

void reset_reader() { reader = Reader(); }

void remove_output(OutStream& strm, const std::string& path) {
  if (!strm) return;
  strm.reset();
  // The run fails already; an output that cannot be removed changes nothing
  // in what it reports.
  (void)std::remove(path.c_str());
}

}  // namespace

// Nothing is left to tell a failed write to standard error to.
void trace(const std::string& text) {
  (void)std::fwrite(text.data(), 1, text.size(), stderr);
}

// An output left empty or cut short would look up to date to a build tool,
// so the failing cycle's outputs go; those of completed cycles stay.
void fatal(const std::string& msg) {
  trace(msg);
  remove_output(cycle.hstrm, cycle.hfile);
  remove_output(cycle.cstrm, cycle.cfile);
  std::exit(1);
}

namespace {

// Facility registry.

// Looks the long name up in the main registry and then, only when it is not
// there, in the local one. A code of -1 counts as not found.
int facility_code(const std::string& facname) {
  for (const char* file : {"/tarvex_t", "/tarvex_t.loc"}) {
    std::string path = regdirname + std::string(file);
    InStream strm = open_istream(path);
    int code = fac_code(read_stream(strm.get(), path), facname);
    if (code != -1) return code;
  }
  fatal("facility: " + facname + " not found\n");
}

// Definition reader.

void facility_directive() {
  reader.new_facility = true;
  reader.new_severity = false;
  std::string longname = gettok(nullptr, kWordDelims);
  if (longname.empty()) fatal(" Missing longname for .facility\n");
  std::string shortname = gettok(nullptr, kWordDelims);
  if (shortname.empty()) fatal(" Missing shortname for .facility\n");
  long code = facility_code(longname);
  reader.errfacility = std::make_unique<ErrorFacility>(longname, shortname,
                                                       code, cycle.basename);
  const ErrorFacility& fac = *reader.errfacility;
  fac.h_init(*cycle.hstrm);
  fac.h_define(*cycle.hstrm, "FACILITY", fac.code());
  reader.errorcount = static_cast<std::int32_t>(fac.code() * (1 << FAC_SHIFT));
  fac.h_define(*cycle.hstrm, "FIRSTERROR", reader.errorcount);
}

void severity_directive() {
  if (!reader.new_facility) fatal("tarvex> missing facility definition\n");
  reader.new_severity = true;
  reader.severity = severity_code(gettok(nullptr, kWordDelims));
}

void directive_line(char* buf) {
  trace(std::string(buf) + "\n");
  std::string keyword = gettok(buf, kWordDelims);
  if (keyword == ".facility")
    facility_directive();
  else if (keyword == ".severity")
    severity_directive();
}

// A code line: the name, then an argument word unless the rest begins with a
// double quote, then the message text as written.
void code_line(char* buf) {
  if (!reader.new_severity) fatal("Missing severity definition\n");
  ErrorFacility& fac = *reader.errfacility;
  if (fac.size() > static_cast<std::size_t>(OFFSET_MASK))
    fatal("facility: " + fac.longname + " has more than 4096 errors\n");
  const char* name = gettok(buf, kWordDelims);
  trace(std::string(name) + " ");
  fac.h_define(*cycle.hstrm, name, reader.errorcount++);
  char* rest = gettok(nullptr, "\n");
  const char* args = "";
  const char* text = rest;
  if (rest[0] != '"') {
    args = gettok(rest, kWordDelims);
    text = gettok(nullptr, "\n");
  }
  fac.add(std::make_unique<ErrorSpecs>(reader.severity, args, text));
}

void dispatch(char* buf) {
  if (buf[0] == '.')
    directive_line(buf);
  else if (buf[0] != ';')
    code_line(buf);
}

void end_of_stream() {
  trace(" End of Stream.\n");
  if (!reader.errfacility) fatal("tarvex> missing facility definition\n");
  const ErrorFacility& fac = *reader.errfacility;
  fac.h_define(*cycle.hstrm, "LAST_ERROR", --reader.errorcount);
  fac.h_finish(*cycle.hstrm);
  fac.printOn(*cycle.cstrm);
  *cycle.cstrm << "\n";
}

void process_commands() {
  const std::string input = read_stream(cycle.cmdstrm.get(), cycle.cmdfile);
  LineReader lines(input);
  while (!lines.eof()) dispatch(lines.next());
  end_of_stream();
}

// Driver.

void make_filenames(const std::string& arg) {
  cycle.basename = base_filename(arg);
  cycle.cmdfile = cmd_filename(arg);
  cycle.hfile = cycle.basename + ".h";
  cycle.cfile = cycle.basename + ".c";
}

void clean_filenames() {
  cycle.basename.clear();
  cycle.cmdfile.clear();
  cycle.hfile.clear();
  cycle.cfile.clear();
}

// Run before any output is opened, so a refusal has nothing to remove.
void check_not_input(const std::string& output) {
  std::error_code ec;
  if (std::filesystem::equivalent(output, cycle.cmdfile, ec))
    fatal("tarvex> output would overwrite input -- " + output + "\n");
}

void close_streams() {
  cycle.cmdstrm.reset();
  close_ostream(*cycle.hstrm, cycle.hfile);
  close_ostream(*cycle.cstrm, cycle.cfile);
  cycle.hstrm.reset();
  cycle.cstrm.reset();
}

void run_cycle(const std::string& arg) {
  make_filenames(arg);
  reset_reader();
  cycle.cmdstrm = open_istream(cycle.cmdfile);
  check_not_input(cycle.hfile);
  check_not_input(cycle.cfile);
  cycle.hstrm = open_ostream(cycle.hfile);
  cycle.cstrm = open_ostream(cycle.cfile);
  process_commands();
  close_streams();
  clean_filenames();
}

}  // namespace

// Options come only before the first file name; -R (or -r) sets the registry
// directory to the text joined to it.
int main(int argc, char** argv) {
  // Each trace line and diagnostic still goes out whole as soon as its
  // newline is written; a run of error names waits for the line's end
  // instead of costing a write each. Should this fail, stderr stays
  // unbuffered: slower, and the same bytes in the same order.
  (void)std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
  int iarg = 1;
  while (argc > 1 && argv[iarg][0] == '-') {
    char letter = argv[iarg][1];
    if (letter != 'R' && letter != 'r')
      fatal("unknown option " + std::string(argv[iarg]) + "\n");
    regdirname = argv[iarg] + 2;
    --argc;
    ++iarg;
  }
  if (argc < 2) fatal("no errfiles specified\n");
  while (--argc) run_cycle(argv[iarg++]);
  return 0;
}
