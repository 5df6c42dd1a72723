// tarvex-lint --lsp: a Language Server Protocol server over the linter's
// library. Each change re-lints the projects of the workspace as the
// command line would, the editor's unsaved buffers read in place of their
// files, and what the checks report and record is answered from.
#include "lsp.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "baseline.h"
#include "jsonread.h"
#include "lint.h"
#include "lsp_protocol.h"
#include "settings_file.h"

namespace fs = std::filesystem;

namespace {

// lint_project sets this limit on the fresh Report it makes for a project, which bounds how many
// findings one file can add to a publishDiagnostics message.
constexpr std::size_t DIAGNOSTICS_PER_FILE = 1000;
constexpr char MANUAL_URI[] = "man:tarvex-lint(1)";

// JSON-RPC's and the protocol's error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int REQUEST_FAILED = -32803;

// The protocol's kinds of symbols and completions that the answers use.
constexpr int SYMBOL_MODULE = 2;
constexpr int SYMBOL_CONSTANT = 14;
constexpr int COMPLETION_KEYWORD = 14;
constexpr int COMPLETION_MODULE = 9;
constexpr int COMPLETION_ENUM_MEMBER = 20;
constexpr int COMPLETION_VALUE = 12;
constexpr int MESSAGE_WARNING = 2;

// The directives and severity words a completion offers; the severities
// are those the generator knows.
constexpr const char* DIRECTIVES[] = {".facility", ".severity"};
constexpr const char* SEVERITY_WORDS[] = {"SUCCESS", "INFO",  "INFORMATION",
                                          "WARNING", "ERROR", "FATAL"};

// Gives a complete JSON value, quotes included, that can be spliced into a message as it stands.
// The answers are built by joining strings, so text that comes from sources, paths or the client
// has to pass through here, or a quote in it would end the string early.
std::string json_string(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

// Paths are the keys of the server's maps, so one file must have one spelling: "/w/a/../b.err"
// becomes "/w/b.err". The normalising works on the text alone, so symbolic links stay as they are.
// If the absolute form cannot be had, the path is normalised as given.
std::string absolute_of(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return (ec ? p : a).lexically_normal().generic_string();
}

// Whether `path` lies in the directory `root`.
bool is_under(const std::string& path, const std::string& root) {
  // The prefix alone is not enough: "/a/bc" begins with "/a/b" but lies beside it, so a slash must
  // end the root or follow it. The root itself is not under itself, as an equal length fails the
  // first test.
  if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0)
    return false;
  return root.back() == '/' || path[root.size()] == '/';
}

// Takes a null `j` and answers null for a missing member or another type, so callers can chain
// look-ups through absent objects without tests of their own. The pointer leads into the parsed
// message and is good only as long as that is.
const std::string_view* string_member(const Json* j, std::string_view key) {
  const Json* m = j ? j->member(key) : nullptr;
  return m && m->type == Json::Type::kString ? &m->text : nullptr;
}

// The file of the document a request names, made absolute; empty when it
// names none.
std::string document_path(const Json* params) {
  const Json* doc = params ? params->member("textDocument") : nullptr;
  const std::string_view* uri = string_member(doc, "uri");
  return uri ? absolute_of(uri_to_path(*uri)) : std::string();
}

// Answers -1 for a missing member or one that is no number. The cursor refuses negative values,
// and code_actions adds 1, so that a missing line becomes 0, which no 1-based line equals.
long number_member(const Json* j, std::string_view key) {
  const Json* m = j ? j->member(key) : nullptr;
  return m && m->type == Json::Type::kNumber
             ? std::strtol(std::string(m->text).c_str(), nullptr, 10)
             : -1;
}

// Where each line of `text` starts, line 1 first, and past the last, the
// end of the text.
std::vector<std::size_t> line_starts(std::string_view text) {
  // "a\nbc" gives {0, 2, 4} and "a\n" gives {0, 2}: the last element is the end of the text
  // whether or not a line end closes it. An empty text gives {0}, so the list is not empty and
  // line_start can index it.
  std::vector<std::size_t> starts{0};
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1))
    starts.push_back(at + 1);
  if (starts.back() != text.size()) starts.push_back(text.size());
  return starts;
}

// Where line `line` (1-based) starts; past the end, the end of the text.
std::size_t line_start(const std::vector<std::size_t>& starts, LineNo line) {
  return starts[std::min<std::size_t>(line, starts.size()) - 1];
}

// What the checks recorded of a file.
struct CodeInfo {
  std::string facility;  // its long name
  std::string prefix;    // the facility's short name
  // Holds the prefix too, while the source line has the name without it. Code that looks for the
  // name on its own line therefore cuts off prefix.size() characters first; '.doc' lines and the
  // baseline are compared with the whole name.
  std::string name;      // the macro name
  std::string args;
  std::string written;
  std::string severity;
  std::size_t number = 0;
  LineNo line = 0;
};
struct FacilityInfo {
  std::string longname;
  std::string shortname;
  LineNo line = 0;
  // Empty when the registry does not have the facility; registry_path and registry_line mean
  // something only when this is set. Code values can be worked out only then.
  std::optional<long> code;   // from the registry
  std::string registry_path;  // of its entry
  LineNo registry_line = 0;
  // Counted up by lint_project's code sink as the codes arrive, and used by hover to show the last
  // value of the facility.
  std::size_t codes = 0;
};
// A '.doc', '.url' or '.deprecated' line, which may name codes.
struct NoteInfo {
  NoteKind kind;
  LineNo line = 0;
};
struct FileInfo {
  std::vector<FacilityInfo> facilities;
  std::vector<CodeInfo> codes;
  std::vector<NoteInfo> notes;
};

template <class Test>
const FacilityInfo* find_facility(const FileInfo& info, Test test) {
  auto it = std::find_if(info.facilities.begin(), info.facilities.end(), test);
  return it == info.facilities.end() ? nullptr : &*it;
}

struct Found {
  Diagnostic d;
  // Runs parallel to d.notes: note_paths[i] is the absolute path of d.notes[i]. The paths are kept
  // here because the file numbers in a note can be looked up only in the report they came from,
  // and the next project replaces that.
  std::vector<std::string> note_paths;
};

// An entry of a registry file, complete or not.
struct RegistryLine {
  std::string name;
  std::string path;  // absolute
  LineNo line = 0;
};

// One root of the workspace with what its settings say.
struct Project {
  // Absolute, and also the directory the process changes to while the project is linted, against
  // which its relative paths are read.
  std::string root;
  ProjectOptions options;
  std::optional<Baseline> baseline;
  std::string baseline_path;  // absolute
  std::vector<std::string> registry_names;
  std::vector<RegistryLine> registry_lines;
  // Doubles as the check that an open file which the patterns already named is not linted a second
  // time.
  std::set<std::string> files;  // absolute
};

// Hands the diagnostics of a report to the server, by absolute path.
class Collector : public DiagnosticWriter {
 public:
  Collector(const std::string& root,
            std::map<std::string, std::vector<Found>>& out)
      : root_(root), out_(out) {}
  void diagnostic(const std::string& path, const Diagnostic& d) override {
    Found f{d, {}};
    // The look-up has to happen now, while `report` is still the one that numbered these files.
    for (const Note& n : d.notes)
      f.note_paths.push_back(full(report.path(n.at.file)));
    out_[full(path)].push_back(std::move(f));
  }
  void dropped(const std::string&, std::size_t) override {}
  void finish() override {}

 private:
  // Paths in the report may be relative to the project's root; joining an absolute path to the
  // root gives that path unchanged, so both kinds come out right.
  std::string full(const std::string& path) const {
    return absolute_of(fs::path(root_) / path);
  }
  // Refers to the project's own string, so the Project must stay in place while the Collector is
  // in use.
  const std::string& root_;
  std::map<std::string, std::vector<Found>>& out_;
};

// A fix the linter suggests: what the client shows, and a TextEdit.
struct Suggestion {
  std::string title;
  std::string edit;
};

// A new code line above released codes that it renumbers, which goes to
// the end of its facility: the lines that move (it and the notes that
// follow it), and the last line of the facility (its last code's notes
// included), after which they go.
struct Move {
  // Points into files_, so a Move is good only until the next lint_all, which empties that map.
  const CodeInfo* code;
  LineNo first;
  LineNo last;
  LineNo end;
  std::string end_severity;  // in force there
};

// What the client's settings say, each in place of what the settings file
// of every root says; paths relative to the root.
struct ClientSettings {
  std::optional<std::string> registry;          // -R
  std::optional<std::string> output_directory;  // -C
  std::optional<bool> with_names;               // -n
  std::optional<std::string> baseline;          // --baseline; "" for none
  std::optional<std::vector<std::string>> files;
};

// Holds what the last lint found and answers requests from it. Messages are taken one at a time:
// notifications change the roots, settings or open texts and end in lint_all, which rebuilds
// projects_, files_ and found_ from nothing, and the requests read those. Pointers and views into
// these members, such as a CodeInfo* or Cursor::text, therefore last for the request at hand and
// must not be kept across a lint.
class Server {
 public:
  explicit Server(const ReadProjectOptions& read_options)
      : read_options_(read_options) {}
  int run();

 private:
  // Messages.
  void handle(const Json& msg);
  void request(std::string_view method, const Json& id, const Json* params);
  void notification(std::string_view method, const Json* params);
  void reply(const Json& id, const std::string& result);
  void error(const Json* id, int code, const std::string& message);
  void send(const std::string& body);
  void notify(const std::string& method, const std::string& params);

  // The requests.
  std::string initialize(const Json* params);
  std::string hover(const Json* params);
  std::string definition(const Json* params);
  std::string references(const Json* params);
  std::string highlights(const Json* params);
  std::string document_symbols(const Json* params);
  std::string workspace_symbols(const Json* params);
  std::string completion(const Json* params);
  std::string code_actions(const Json* params);
  std::string inlay_hints(const Json* params);
  // Of the name at `path`: the registry and baseline of its project.
  void code_references(const std::string& path, const CodeInfo& code,
                       bool declarations, std::vector<std::string>& out);
  void facility_references(const std::string& path, const FacilityInfo& f,
                           bool declarations, std::vector<std::string>& out);
  std::vector<Move> moves(const std::string& path);
  std::string move_edits(const std::string& path,
                         const std::vector<Move>& moves,
                         const std::vector<const Fix*>& fixes);
  // The edit of a rename, or with `prepare` the range of the name.
  std::optional<std::string> rename(const Json* params, bool prepare,
                                    std::string& problem);

  // The workspace.
  void add_root(const std::string_view* uri);
  void take_settings(const Json* settings);
  void apply_settings(Project& p, std::vector<std::string>& files);
  void lint_all();
  void lint_project(Project& p);
  void publish();
  const std::string& text_of(const std::string& path);

  // Where a request points.
  struct Cursor {
    std::string path;
    LineNo line = 0;        // 1-based
    std::size_t byte = 0;   // in the line
    // A view into the text held by open_ or disk_; it stays good during a request because neither
    // map drops entries until the next notification.
    std::string_view text;  // of the line
  };
  std::optional<Cursor> cursor(const Json* params);
  const FacilityInfo* facility_at(const Cursor& c) const;
  const CodeInfo* code_at(const Cursor& c) const;
  // The code that a '.doc' or '.deprecated' line names where the cursor is.
  const CodeInfo* code_named_at(const Cursor& c) const;
  const FacilityInfo* facility_named(const std::string& path,
                                     const std::string& longname) const;
  Project* project_of(const std::string& path);
  std::string argument_completion(const Cursor& c, const CodeInfo& code);

  std::string range(const std::string& path, LineNo line, std::size_t start,
                    std::size_t end);
  // Each place of `name` on the line after its first word, as a word of
  // its own among identifiers.
  std::vector<std::string> name_ranges(const std::string& path, LineNo line,
                                       std::string_view name);
  std::string line_range(const std::string& path, LineNo line);
  // Where an entry of the baseline that starts on `line` gives `name`:
  // the first "name" field of that value from there; else the line.
  std::string entry_name_range(const std::string& path, LineNo line,
                               const std::string& name);
  std::string word_range(const std::string& path, LineNo line,
                         std::string_view word);
  std::string location(const std::string& path, const std::string& range);
  std::string diagnostic(const std::string& path, const Found& f);
  std::optional<Suggestion> suggestion(const std::string& path, const Found& f);

  const ReadProjectOptions& read_options_;
  Encoding enc_ = Encoding::kUtf16;
  bool shut_down_ = false;
  bool watch_files_ = false;
  std::vector<std::string> roots_;
  ClientSettings client_;
  std::vector<Project> projects_;
  // The copy that positions are worked out from; hold_text gives the linter its own. Both are set
  // and dropped together in notification, as a difference would put ranges in the wrong places.
  std::map<std::string, std::string> open_;  // path to text
  // Filled by text_of on first need and emptied by each lint_all, so that a file changed on disk
  // is read again.
  std::map<std::string, std::string> disk_;  // texts read for positions
  std::map<std::string, FileInfo> files_;
  std::map<std::string, std::vector<Found>> found_;
  // The paths that the last publish sent a list for, so that the next one can clear those that
  // have no findings left.
  std::set<std::string> published_;
  long next_id_ = 0;
};

// Reads a frame, parses it and handles it to the end before the next. The result is the exit
// status: 0 only for "exit" after "shutdown", as the protocol asks, and 1 for an "exit" without
// it, for the end of input and for a header that cannot be read.
int Server::run() {
  for (;;) {
    Frame frame = read_frame(stdin, LSP_FRAME_LIMIT);
    switch (frame.what) {
      case FrameRead::kEnd:
        return 1;
      // Without a length there is no telling where the next message begins, so the server stops
      // here, while an oversized or malformed message is answered and the loop goes on.
      case FrameRead::kBadHeader:
        error(nullptr, INVALID_REQUEST,
              "message without a Content-Length header");
        return 1;
      case FrameRead::kTooLarge:
        error(nullptr, INVALID_REQUEST,
              "message of " + std::to_string(frame.size) +
                  " bytes is over the limit of " +
                  std::to_string(LSP_FRAME_LIMIT));
        continue;
      case FrameRead::kMessage:
        break;
    }
    JsonDocument doc;
    JsonProblem problem;
    if (!read_json(frame.body, doc, problem)) {
      error(nullptr, PARSE_ERROR, problem.place + ": " + problem.what);
      continue;
    }
    const Json& msg = doc.root;
    const std::string_view* method = string_member(&msg, "method");
    // Looked at before handle, since "exit" ends the loop and has to work after "shutdown", when
    // requests are refused.
    if (msg.type == Json::Type::kObject && method && *method == "exit")
      return shut_down_ ? 0 : 1;
    handle(msg);
  }
}

// Sorts a message by its two members: a method with an id is a request and must be answered, a
// method alone is a notification and gets no answer, and an id alone is a response.
void Server::handle(const Json& msg) {
  const Json* id = msg.type == Json::Type::kObject ? msg.member("id") : nullptr;
  const std::string_view* method = string_member(&msg, "method");
  if (msg.type != Json::Type::kObject || (!method && !id)) {
    error(nullptr, INVALID_REQUEST, "not a JSON-RPC message");
    return;
  }
  if (!method) return;  // the answer to a request of the server
  const Json* params = msg.member("params");
  // The id is copied back into the answer, so one that is an object, a list or null is refused
  // with a null id instead.
  if (id && id->type != Json::Type::kNumber &&
      id->type != Json::Type::kString) {
    error(nullptr, INVALID_REQUEST, "id is neither a number nor a string");
    return;
  }
  if (id)
    request(*method, *id, params);
  else
    notification(*method, params);
}

void Server::request(std::string_view method, const Json& id,
                     const Json* params) {
  // After "shutdown" every request, a second "shutdown" included, is answered with this error;
  // notifications still go through.
  if (shut_down_) return error(&id, INVALID_REQUEST, "the server is shut down");
  if (method == "initialize") return reply(id, initialize(params));
  if (method == "shutdown") return shut_down_ = true, reply(id, "null");
  if (method == "textDocument/hover") return reply(id, hover(params));
  if (method == "textDocument/definition") return reply(id, definition(params));
  if (method == "textDocument/references") return reply(id, references(params));
  if (method == "textDocument/documentHighlight")
    return reply(id, highlights(params));
  if (method == "textDocument/documentSymbol")
    return reply(id, document_symbols(params));
  if (method == "workspace/symbol") return reply(id, workspace_symbols(params));
  if (method == "textDocument/completion") return reply(id, completion(params));
  if (method == "textDocument/codeAction")
    return reply(id, code_actions(params));
  if (method == "textDocument/inlayHint") return reply(id, inlay_hints(params));
  // Both forms share one method so that the editor's check before a rename and the rename itself
  // refuse the same names. A refusal is an error with a text for the user, where the other
  // requests answer null or an empty list.
  if (method == "textDocument/rename" ||
      method == "textDocument/prepareRename") {
    std::string problem;
    std::optional<std::string> answer =
        rename(params, method == "textDocument/prepareRename", problem);
    if (!answer) return error(&id, REQUEST_FAILED, problem);
    return reply(id, *answer);
  }
  error(&id, METHOD_NOT_FOUND, "unknown method " + std::string(method));
}

// Unknown methods are passed over in silence, since a notification has no answer to carry an
// error. Those that can change a finding end in lint_all, which also publishes.
void Server::notification(std::string_view method, const Json* params) {
  const Json* doc = params ? params->member("textDocument") : nullptr;
  const std::string_view* uri = string_member(doc, "uri");
  std::string path = uri ? uri_to_path(*uri) : "";
  if (method == "initialized") {
    // Asked for here and not in the answer to "initialize", because a server may send requests
    // only once the client is initialized. The client's response has an id and no method, so
    // handle drops it.
    if (watch_files_)
      send("{\"jsonrpc\":\"2.0\",\"id\":\"watch" + std::to_string(next_id_++) +
           "\",\"method\":\"client/registerCapability\",\"params\":{"
           "\"registrations\":[{\"id\":\"tarvex-files\",\"method\":"
           "\"workspace/didChangeWatchedFiles\",\"registerOptions\":{"
           "\"watchers\":[{\"globPattern\":\"**/*.err\"},{\"globPattern\":"
           "\"**/.tarvex-lint\"},{\"globPattern\":\"**/tarvex_t*\"},"
           "{\"globPattern\":\"**/*.json\"}]}}]}}");
    return lint_all();
  }
  // didOpen has the text in the document itself and didChange has it in the list of changes; the
  // rest is the same for both.
  if (method == "textDocument/didOpen" || method == "textDocument/didChange") {
    const std::string_view* text = string_member(doc, "text");
    const Json* changes = params ? params->member("contentChanges") : nullptr;
    // The server announces full synchronisation, so a change holds the whole text, and of several
    // the last one is what the buffer now holds.
    if (!text && changes && changes->type == Json::Type::kArray &&
        !changes->items.empty())
      text = string_member(&changes->items.back(), "text");
    if (path.empty() || !text) return;
    // The text is copied because the view belongs to the message, which is gone after this pass of
    // run's loop.
    open_[absolute_of(path)] = *text;
    hold_text(absolute_of(path), std::string(*text));
    return lint_all();
  }
  if (method == "textDocument/didClose") {
    if (path.empty()) return;
    open_.erase(absolute_of(path));
    // With nothing held for the path, the linter goes back to the file on disk, so unsaved changes
    // that were thrown away stop counting.
    hold_text(absolute_of(path), std::nullopt);
    return lint_all();
  }
  if (method == "workspace/didChangeWorkspaceFolders") {
    const Json* event = params ? params->member("event") : nullptr;
    const Json* removed = event ? event->member("removed") : nullptr;
    // Removed folders are taken out before the new ones go in, so a folder named in both lists
    // ends up as a root.
    for (std::size_t i = 0; removed && i < removed->items.size(); ++i)
      if (const std::string_view* u = string_member(&removed->items[i], "uri"))
        roots_.erase(std::remove(roots_.begin(), roots_.end(),
                                 absolute_of(uri_to_path(*u))),
                     roots_.end());
    const Json* added = event ? event->member("added") : nullptr;
    for (std::size_t i = 0; added && i < added->items.size(); ++i)
      add_root(string_member(&added->items[i], "uri"));
    return lint_all();
  }
  if (method == "workspace/didChangeConfiguration") {
    take_settings(params ? params->member("settings") : nullptr);
    return lint_all();
  }
  if (method == "workspace/didChangeWatchedFiles" ||
      method == "textDocument/didSave")
    return lint_all();
}

void Server::reply(const Json& id, const std::string& result) {
  // A number is sent back with the digits it came with and not converted, so the client finds the
  // id it sent even if it is too large for a long.
  std::string idtext = id.type == Json::Type::kString ? json_string(id.text)
                                                      : std::string(id.text);
  send("{\"jsonrpc\":\"2.0\",\"id\":" + idtext + ",\"result\":" + result + "}");
}

void Server::error(const Json* id, int code, const std::string& message) {
  std::string idtext = !id ? "null"
                       : id->type == Json::Type::kString
                           ? json_string(id->text)
                           : std::string(id->text);
  send("{\"jsonrpc\":\"2.0\",\"id\":" + idtext + ",\"error\":{\"code\":" +
       std::to_string(code) + ",\"message\":" + json_string(message) + "}}");
}

// A client that is gone cannot be told anything more.
void Server::send(const std::string& body) {
  if (!write_frame(stdout, body)) std::exit(1);
}

void Server::notify(const std::string& method, const std::string& params) {
  send("{\"jsonrpc\":\"2.0\",\"method\":" + json_string(method) +
       ",\"params\":" + params + "}");
}

// Runs before any lint: it picks the position encoding, gathers the roots and takes the settings,
// and the first lint waits for "initialized". Until then files_ and found_ are empty, so requests
// find nothing.
std::string Server::initialize(const Json* params) {
  const Json* caps = params ? params->member("capabilities") : nullptr;
  const Json* general = caps ? caps->member("general") : nullptr;
  const Json* encodings =
      general ? general->member("positionEncodings") : nullptr;
  // UTF-16 is the protocol's default and stays unless the client lists UTF-8, whose positions are
  // plain byte counts.
  for (std::size_t i = 0; encodings && i < encodings->items.size(); ++i)
    if (encodings->items[i].text == "utf-8") enc_ = Encoding::kUtf8;
  const Json* ws = caps ? caps->member("workspace") : nullptr;
  const Json* watched = ws ? ws->member("didChangeWatchedFiles") : nullptr;
  const Json* dynamic =
      watched ? watched->member("dynamicRegistration") : nullptr;
  watch_files_ = dynamic && dynamic->type == Json::Type::kBoolean &&
                 dynamic->text == "true";
  const Json* folders = params ? params->member("workspaceFolders") : nullptr;
  for (std::size_t i = 0; folders && i < folders->items.size(); ++i)
    add_root(string_member(&folders->items[i], "uri"));
  // rootUri is the older way to name a single root. It counts only when no folder was given, and a
  // null one adds nothing.
  if (roots_.empty()) add_root(string_member(params, "rootUri"));
  // Clients that send no configuration (Helix) give their settings here.
  if (const Json* options =
          params ? params->member("initializationOptions") : nullptr;
      options && options->type == Json::Type::kObject)
    take_settings(options);
  // What is announced here must agree with request and notification: "change":1 asks for whole
  // texts, which the didChange branch relies on, and a provider without its branch in request
  // would be answered with METHOD_NOT_FOUND.
  return std::string("{\"capabilities\":{\"positionEncoding\":") +
         (enc_ == Encoding::kUtf8 ? "\"utf-8\"" : "\"utf-16\"") +
         ",\"textDocumentSync\":{\"openClose\":true,\"change\":1,\"save\":{}},"
         "\"hoverProvider\":true,\"definitionProvider\":true,"
         "\"referencesProvider\":true,\"documentHighlightProvider\":true,"
         "\"documentSymbolProvider\":true,\"workspaceSymbolProvider\":true,"
         "\"completionProvider\":{\"triggerCharacters\":[\".\",\" \"]},"
         "\"codeActionProvider\":{\"codeActionKinds\":[\"quickfix\","
         "\"source.fixAll\"]},\"renameProvider\":{\"prepareProvider\":true},"
         "\"inlayHintProvider\":true,\"workspace\":{\"workspaceFolders\":{"
         "\"supported\":true,\"changeNotifications\":true}}},"
         "\"serverInfo\":{\"name\":\"tarvex-lint\",\"version\":"
         "\"" TARVEX_VERSION "\"}}";
}

void Server::add_root(const std::string_view* uri) {
  if (!uri) return;
  std::string path = uri_to_path(*uri);
  if (path.empty()) return;
  path = absolute_of(path);
  // A root listed twice would be a second project whose files are linted and reported again.
  if (std::find(roots_.begin(), roots_.end(), path) == roots_.end())
    roots_.push_back(path);
}

// The settings the client sends, whole each time, under "tarvex" where it
// sends its settings of every extension; null, as a client that keeps none
// sends it, changes nothing. A value of the wrong type is said and left
// out.
void Server::take_settings(const Json* settings) {
  if (!settings || settings->type != Json::Type::kObject) return;
  // Starting from empty values makes a key that the client no longer sends fall back to what the
  // project's settings file says.
  client_ = ClientSettings();
  const Json* own = settings->member("tarvex");
  if (own && own->type == Json::Type::kObject) settings = own;
  std::vector<std::string> problems;
  // Gives the member if it is missing, null or of the right type, and otherwise notes a problem
  // and gives null. A JSON null thus counts as not set and draws no warning, which is why the
  // callers test the type once more.
  auto given = [&](const char* key, Json::Type type, const char* what) {
    const Json* v = settings->member(key);
    if (!v || v->type == Json::Type::kNull || v->type == type) return v;
    problems.push_back(std::string("the setting '") + key + "' is not " + what +
                       "; it is left out");
    return static_cast<const Json*>(nullptr);
  };
  auto text = [&](const char* key, std::optional<std::string>& out) {
    const Json* v = given(key, Json::Type::kString, "a string");
    if (v && v->type == Json::Type::kString) out = v->text;
  };
  text("registry", client_.registry);
  text("outputDirectory", client_.output_directory);
  text("baseline", client_.baseline);
  const Json* names = given("withNames", Json::Type::kBoolean, "true or false");
  if (names && names->type == Json::Type::kBoolean)
    client_.with_names = names->text == "true";
  const Json* files = given("files", Json::Type::kArray, "a list of patterns");
  if (files && files->type == Json::Type::kArray) {
    std::vector<std::string> patterns;
    for (const Json& f : files->items)
      if (f.type == Json::Type::kString && !f.text.empty())
        patterns.emplace_back(f.text);
    // One item that is no string, or an empty one, makes the counts differ, and then the whole
    // list is left out, not just that item. An empty list has equal counts and is taken as given.
    if (patterns.size() == files->items.size())
      client_.files = patterns;
    else
      problems.push_back(
          "the setting 'files' holds what is no pattern; it is left out");
  }
  for (const std::string& problem : problems)
    notify("window/showMessage",
           "{\"type\":" + std::to_string(MESSAGE_WARNING) +
               ",\"message\":" + json_string("tarvex-lint: " + problem) + "}");
}

// The client's settings over those the project's settings file gave, in
// the project's root. An output directory that is none is left out, as the
// command line refuses it.
void Server::apply_settings(Project& p, std::vector<std::string>& files) {
  LintSettings& lint = p.options.lint;
  // Must run after the settings file was read, since it writes over those values, and with the
  // project's root as the current directory, since the directory test and the patterns read
  // relative paths. Members the client did not set leave the file's values alone.
  if (client_.registry) lint.regdir = *client_.registry;
  if (client_.output_directory &&
      run_directory_problem(client_.output_directory->c_str()).empty()) {
    lint.placement = Placement::kInto;
    lint.rundir = *client_.output_directory;
  }
  if (client_.with_names) lint.with_names = *client_.with_names;
  // An empty string switches off a baseline that the settings file names, which differs from
  // leaving the setting out.
  if (client_.baseline)
    p.options.baseline = client_.baseline->empty()
                             ? std::nullopt
                             : std::optional<std::string>(*client_.baseline);
  if (client_.files) files = expand_patterns(".", *client_.files);
}

// The project of the deepest root that holds the path; a file under none
// is a project of its own directory.
Project* Server::project_of(const std::string& path) {
  // The roots that hold a path are all prefixes of it, so the longest is the deepest: with "/w"
  // and "/w/lib", the file "/w/lib/x.err" belongs to "/w/lib". Null means that no project holds
  // it. The pointer lasts until lint_all rebuilds the list.
  Project* best = nullptr;
  for (Project& p : projects_)
    if (is_under(path, p.root) && (!best || p.root.size() > best->root.size()))
      best = &p;
  return best;
}

// Builds everything anew, so there is no state of an earlier lint to keep in step. The order
// matters: the projects of roots come first, then those for open files that no root holds, and the
// lint starts only when the list is complete, because lint_project compares pointers into it.
void Server::lint_all() {
  projects_.clear();
  files_.clear();
  found_.clear();
  disk_.clear();
  auto project = [](const std::string& root) {
    Project p;
    p.root = root;
    return p;
  };
  std::transform(roots_.begin(), roots_.end(), std::back_inserter(projects_),
                 project);
  for (const auto& [path, text] : open_)
    if (!project_of(path)) {
      // Two open files of one directory share a project: once the first has added the directory,
      // project_of finds it for the second.
      std::string dir = fs::path(path).parent_path().generic_string();
      if (std::none_of(projects_.begin(), projects_.end(),
                       [&dir](const Project& p) { return p.root == dir; }))
        projects_.push_back(project(dir));
    }
  for (Project& p : projects_) lint_project(p);
  publish();
}

// As the command line in the project's root would, with the settings file
// there; the open files of the root that it names not are checked too.
void Server::lint_project(Project& p) {
  // The current directory belongs to the whole process and moves from project to project, which is
  // why the server keeps absolute paths everywhere else. A root that cannot be entered, such as a
  // deleted one, is left with no files and no findings.
  std::error_code ec;
  fs::current_path(p.root, ec);
  if (ec) return;
  // The report is shared by the linter's library, so the findings of the project before have to
  // go, or the Collector would hand them out again under this root.
  report = Report();
  report.set_limit(DIAGNOSTICS_PER_FILE);
  std::vector<std::string> files;
  SettingsFile settings;
  std::string problem;
  if (fs::exists(SETTINGS_FILE, ec)) {
    if (read_settings_file(SETTINGS_FILE, settings, problem))
      read_options_(settings.options, p.options, problem);
    files = settings.files;
  } else {
    files = expand_patterns(".", {DEFAULT_PATTERN});
  }
  apply_settings(p, files);
  for (const std::string& f : files) p.files.insert(absolute_of(f));
  // An open file goes to the project of its deepest root and to no other. insert tells whether the
  // patterns had named it already, in which case it is in the list.
  for (const auto& [path, text] : open_)
    if (project_of(path) == &p && p.files.insert(path).second)
      files.push_back(path);
  if (p.options.baseline) {
    p.baseline = read_baseline(*p.options.baseline, problem);
    p.baseline_path = absolute_of(*p.options.baseline);
  }
  // The registry is read from the directory now in force, after the client's settings were
  // applied.
  Registry reg = read_registry(p.options.lint.regdir, false);
  for (const RegistryFile* f : {&reg.main, &reg.local}) {
    RegistryScanner scan(*f->text);
    for (RegistryEntry e; scan.next(e);) {
      // Completion offers the names of complete entries, while references can also point at an
      // entry that has a name but is unfinished.
      if (e.complete) p.registry_names.emplace_back(e.name);
      if (!e.name.empty())
        p.registry_lines.push_back(
            {std::string(as_c_string(e.name)), absolute_of(f->path), e.line});
    }
  }
  DefinitionRun definitions(p.options.lint, reg);
  std::optional<BaselineCheck> check;
  // Stays without functions when there is no baseline, so the sinks below test each one before
  // they call it.
  RecordSinks base;
  if (p.baseline) {
    check.emplace(*p.baseline, p.options.scope);
    base = check->sinks(reg);
  }
  // Set to the entry of the file about to be linted before each call of lint; the sinks write
  // through it. Entries of a std::map stay in place when others are added, so the pointer holds.
  FileInfo* info = nullptr;
  // The records are views that the linter hands over as it reads, so the sinks copy their text
  // into strings. Each passes facility and code records on to the baseline check as well, so one
  // reading of a file serves both.
  RecordSinks sinks{[&](const FacilityRecord& r) {
                      FacilityInfo f{std::string(r.longname),
                                     std::string(r.shortname),
                                     r.at.line,
                                     {},
                                     {},
                                     0,
                                     0};
                      // The path is looked up and made absolute here, while the report that
                      // numbered the registry's files is still in place and the root is the
                      // current directory.
                      if (std::optional<Entry> e = reg.find(r.longname)) {
                        f.code = e->code;
                        f.registry_path = absolute_of(report.path(e->at.file));
                        f.registry_line = e->at.line;
                      }
                      info->facilities.push_back(std::move(f));
                      if (base.facility) base.facility(r);
                    },
                    [&](const CodeRecord& r) {
                      info->codes.push_back(
                          {std::string(r.longname), std::string(r.shortname),
                           std::string(r.shortname) + std::string(r.name),
                           std::string(r.args), std::string(r.written),
                           std::string(r.severity), r.number, r.at.line});
                      if (!info->facilities.empty())
                        ++info->facilities.back().codes;
                      if (base.code) base.code(r);
                    },
                    [&](const NoteRecord& r) {
                      info->notes.push_back({r.kind, r.at.line});
                    }};
  for (const std::string& f : files) {
    info = &files_[absolute_of(f)];
    definitions.lint(f, sinks);
  }
  // The check has seen the records of all files by now, and it has to finish before the report is
  // printed for its last findings to be among them.
  if (check) check->finish();
  Collector collector(p.root, found_);
  report.print(collector);
}

// Sends a list for each file that has findings, is open or had a list last time. A file that drops
// out gets an empty list, because a client shows the last list it received until another replaces
// it.
void Server::publish() {
  std::set<std::string> now;
  for (const auto& [path, list] : found_) now.insert(path);
  for (const auto& [path, text] : open_) now.insert(path);
  std::set<std::string> all = now;
  all.insert(published_.begin(), published_.end());
  for (const std::string& path : all) {
    std::string list;
    auto it = found_.find(path);
    if (it != found_.end())
      for (const Found& f : it->second)
        list += (list.empty() ? "" : ",") + diagnostic(path, f);
    notify("textDocument/publishDiagnostics",
           "{\"uri\":" + json_string(path_to_uri(path)) + ",\"diagnostics\":[" +
               list + "]}");
  }
  // Stores `now` and not `all`, so a file that was just cleared is not sent an empty list again
  // after every change.
  published_ = now;
}

// The editor's text comes before the disk's, so positions match what the user sees. A file that
// cannot be opened or read counts as empty and is remembered as such until the next lint. The
// reference leads into a map and survives later calls.
const std::string& Server::text_of(const std::string& path) {
  auto open = open_.find(path);
  if (open != open_.end()) return open->second;
  auto it = disk_.find(path);
  if (it != disk_.end()) return it->second;
  std::string text;
  int err = 0;
  if (InStream in = open_readable(path, err); in && !read_whole(in.get(), text))
    text.clear();
  return disk_[path] = std::move(text);
}

std::string Server::range(const std::string& path, LineNo line,
                          std::size_t start, std::size_t end) {
  std::size_t l = line > 0 ? line - 1 : 0;
  std::string_view text = line_of(text_of(path), l);
  auto pos = [&](std::size_t byte) {
    return "{\"line\":" + std::to_string(l) +
           ",\"character\":" + std::to_string(units_before(text, byte, enc_)) +
           "}";
  };
  return "{\"start\":" + pos(start) + ",\"end\":" + pos(end) + "}";
}

std::string Server::line_range(const std::string& path, LineNo line) {
  return range(path, line, 0,
               line_of(text_of(path), line > 0 ? line - 1 : 0).size());
}

// The first word of the line that is `word`, or the whole line.
std::string Server::word_range(const std::string& path, LineNo line,
                               std::string_view word) {
  // The word must stand between blanks or the ends of the line, so "LOST" is not found inside
  // "LOST_LINK". An empty word skips the loop and gives the whole line.
  std::string_view text = line_of(text_of(path), line > 0 ? line - 1 : 0);
  for (std::size_t i = 0; !word.empty() && i + word.size() <= text.size();
       ++i) {
    bool starts = i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t';
    std::size_t end = i + word.size();
    bool ends = end == text.size() || text[end] == ' ' || text[end] == '\t';
    if (starts && ends && text.compare(i, word.size(), word) == 0)
      return range(path, line, i, end);
  }
  return line_range(path, line);
}

std::string Server::entry_name_range(const std::string& path, LineNo line,
                                     const std::string& name) {
  // Starts at the entry's line and walks from one "name" key to the next until one has the wanted
  // value, so entries that share a line are told apart by their names.
  const std::string& text = text_of(path);
  std::vector<std::size_t> starts = line_starts(text);
  std::string quoted = json_string(name);
  // A catalogue may hold all its entries on one line.
  for (std::size_t key = text.find("\"name\"", line_start(starts, line));
       key != std::string::npos; key = text.find("\"name\"", key + 1)) {
    // The key with its quotes is 6 characters long; blanks, line ends and the colon after it are
    // skipped to reach the value. The value is compared with its quotes, so "NET" does not match
    // "NETWORK".
    std::size_t value = text.find_first_not_of(" \t\r\n:", key + 6);
    if (value == std::string::npos ||
        text.compare(value, quoted.size(), quoted) != 0)
      continue;
    auto at = static_cast<LineNo>(
        std::upper_bound(starts.begin(), starts.end(), value) - starts.begin());
    std::size_t column = value - starts[at - 1];
    // Moves each end one byte inwards, so that the range covers the name and not its quotes.
    return range(path, at, column + 1, column + quoted.size() - 1);
  }
  return line_range(path, line);
}

std::vector<std::string> Server::name_ranges(const std::string& path,
                                             LineNo line,
                                             std::string_view name) {
  std::string_view text = line_of(text_of(path), line > 0 ? line - 1 : 0);
  std::vector<std::string> found;
  // The search begins at the first blank, which passes over the directive of a line that starts
  // with one. A line without a blank gives nothing.
  std::size_t from = text.find_first_of(" \t");
  while (!name.empty() && from != std::string_view::npos &&
         (from = text.find(name, from)) != std::string_view::npos) {
    std::size_t end = from + name.size();
    // A match inside a longer identifier is no mention: "NET_LOST" in "NET_LOST2" is followed by
    // an identifier character and is skipped.
    if ((from == 0 || !is_identifier_char(text[from - 1])) &&
        (end == text.size() || !is_identifier_char(text[end])))
      found.push_back(range(path, line, from, end));
    from = end;
  }
  return found;
}

std::string Server::location(const std::string& path, const std::string& r) {
  return "{\"uri\":" + json_string(path_to_uri(path)) + ",\"range\":" + r + "}";
}

// Columns are 1-based bytes, the end one past the last; none, the line.
std::string Server::diagnostic(const std::string& path, const Found& f) {
  const Diagnostic& d = f.d;
  const RuleInfo& rule = rule_info(d.rule);
  auto place = [this](const std::string& p, const Place& at) {
    if (at.column == 0) return line_range(p, at.line);
    // An end that is missing or not beyond the start becomes an empty range at the start. Columns
    // 5 to 8 become the bytes 4 to 7, the end being one past the last in both countings.
    std::uint32_t end = at.end_column > at.column ? at.end_column : at.column;
    return range(p, at.line, at.column - 1, end - 1);
  };
  // 1, 2 and 3 are the protocol's Error, Warning and Information; a rule of any other kind is
  // shown as the last.
  int severity = rule.kind == Kind::kError     ? 1
                 : rule.kind == Kind::kWarning ? 2
                                               : 3;
  std::string out =
      "{\"range\":" + place(path, d.at) +
      ",\"severity\":" + std::to_string(severity) +
      ",\"code\":" + json_string(rule.id) +
      ",\"codeDescription\":{\"href\":" + json_string(MANUAL_URI) +
      "},\"source\":\"tarvex-lint\",\"message\":" + json_string(d.text);
  if (!d.notes.empty()) {
    out += ",\"relatedInformation\":[";
    for (std::size_t i = 0; i < d.notes.size(); ++i)
      out += (i ? "," : "") + std::string("{\"location\":") +
             location(f.note_paths[i], place(f.note_paths[i], d.notes[i].at)) +
             ",\"message\":" + json_string(d.notes[i].text) + "}";
    out += "]";
  }
  return out + "}";
}

std::optional<Server::Cursor> Server::cursor(const Json* params) {
  const Json* doc = params ? params->member("textDocument") : nullptr;
  const std::string_view* uri = string_member(doc, "uri");
  const Json* pos = params ? params->member("position") : nullptr;
  long line = number_member(pos, "line");
  long character = number_member(pos, "character");
  // A request without a document or a full position has no cursor, and callers answer null or
  // treat it as pointing at nothing. A cursor that is returned also proves that `params` is not
  // null.
  if (!uri || line < 0 || character < 0) return std::nullopt;
  Cursor c;
  c.path = absolute_of(uri_to_path(*uri));
  // The protocol counts lines from 0 and the linter from 1; line_of takes the 0-based number, so
  // `line` goes to it unchanged.
  c.line = static_cast<LineNo>(line + 1);
  c.text = line_of(text_of(c.path), static_cast<std::size_t>(line));
  c.byte = byte_at(c.text, static_cast<std::uint32_t>(character), enc_);
  return c;
}

// The line alone decides, so the cursor may stand anywhere on it, in the message text too.
const CodeInfo* Server::code_at(const Cursor& c) const {
  auto it = files_.find(c.path);
  if (it == files_.end()) return nullptr;
  const std::vector<CodeInfo>& codes = it->second.codes;
  auto code = std::find_if(codes.begin(), codes.end(), [&c](const CodeInfo& k) {
    return k.line == c.line;
  });
  return code == codes.end() ? nullptr : &*code;
}

const CodeInfo* Server::code_named_at(const Cursor& c) const {
  auto it = files_.find(c.path);
  if (it == files_.end() ||
      std::none_of(it->second.notes.begin(), it->second.notes.end(),
                   [&c](const NoteInfo& n) {
                     return n.line == c.line && n.kind != NoteKind::kUrl;
                   }))
    return nullptr;
  // Widens from the cursor to both sides over identifier characters, so a cursor at either end of
  // the name finds it as well. Between two blanks the word is empty and matches no code.
  std::size_t from = c.byte;
  while (from > 0 && is_identifier_char(c.text[from - 1])) --from;
  std::size_t to = c.byte;
  while (to < c.text.size() && is_identifier_char(c.text[to])) ++to;
  std::string_view word = c.text.substr(from, to - from);
  const CodeInfo* found = nullptr;
  // The code may be defined in another file than the note, so all files are searched in the order
  // of their paths, and the first code of that name wins.
  for (auto f = files_.begin(); !found && f != files_.end(); ++f) {
    auto code = std::find_if(
        f->second.codes.begin(), f->second.codes.end(),
        [word](const CodeInfo& k) { return !word.empty() && k.name == word; });
    if (code != f->second.codes.end()) found = &*code;
  }
  return found;
}

const FacilityInfo* Server::facility_at(const Cursor& c) const {
  auto it = files_.find(c.path);
  if (it == files_.end()) return nullptr;
  return find_facility(
      it->second, [&c](const FacilityInfo& f) { return f.line == c.line; });
}

// The file's own facility of the name, else another file's.
const FacilityInfo* Server::facility_named(const std::string& path,
                                           const std::string& longname) const {
  auto named = [&longname](const FacilityInfo& f) {
    return f.longname == longname;
  };
  auto own = files_.find(path);
  const FacilityInfo* found =
      own == files_.end() ? nullptr : find_facility(own->second, named);
  for (auto it = files_.begin(); !found && it != files_.end(); ++it)
    found = find_facility(it->second, named);
  return found;
}

std::string hex(long value) {
  // Negating as unsigned also works for the smallest long, whose positive counterpart does not fit
  // in a long.
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                      : static_cast<unsigned long>(value);
  std::string digits;
  // Takes the value a byte at a time from the highest, which gives a fixed number of digits with
  // leading zeros that are cut off below.
  for (int shift = static_cast<int>(sizeof magnitude * 8) - 8; shift >= 0;
       shift -= 8)
    append_hex(digits, static_cast<unsigned char>(magnitude >> shift), true);
  // Zero has no digit other than '0', so find gives npos and the minimum keeps the last digit:
  // "0x0" and not "0x". A value of -1 comes out as "-0x1".
  std::size_t first =
      std::min(digits.find_first_not_of('0'), digits.size() - 1);
  return (value < 0 ? "-0x" : "0x") + digits.substr(first);
}

std::string registry_text(const FacilityInfo& f) {
  if (!f.code) return "not in the registry";
  return "facility code " + std::to_string(*f.code) + ", " + f.registry_path +
         ":" + std::to_string(f.registry_line);
}

std::string Server::hover(const Json* params) {
  std::optional<Cursor> c = cursor(params);
  if (!c) return "null";
  std::string text;
  if (const CodeInfo* code = code_at(*c)) {
    const FacilityInfo* f = facility_named(c->path, code->facility);
    text = "**" + code->name + "**";
    if (f && f->code) {
      // Facilities lie OFFSET_MASK + 1 values apart, and the number counts from the facility's
      // first value. Hover on a facility and the inlay hints use the same sum, so a change here
      // has to be made there too.
      long value =
          *f->code * (OFFSET_MASK + 1L) + static_cast<long>(code->number);
      text += " = " + std::to_string(value) + " (" + hex(value) + ")";
    }
    text += "\n\nfacility " + code->facility + " (" +
            (f ? registry_text(*f) : std::string("not in the registry")) +
            "), number " + std::to_string(code->number) + "\n\nseverity " +
            code->severity + ", argument word '" + code->args + "'\n\ntext " +
            std::string(trim_right(code->written));
  } else if (const FacilityInfo* f = facility_at(*c)) {
    text = "facility **" + f->longname + "**, prefix " + f->shortname + "\n\n" +
           registry_text(*f);
    if (f->code && f->codes > 0) {
      // Numbers start at 0, so three codes take the values first to first + 2. Without a code
      // there is no last value, hence the test on the count.
      long first = *f->code * (OFFSET_MASK + 1L);
      long last = first + static_cast<long>(f->codes) - 1;
      text += "\n\ncodes " + std::to_string(first) + " to " +
              std::to_string(last) + " (" + hex(first) + " to " + hex(last) +
              ")";
    }
  } else {
    return "null";
  }
  return "{\"contents\":{\"kind\":\"markdown\",\"value\":" + json_string(text) +
         "}}";
}

std::string Server::definition(const Json* params) {
  std::optional<Cursor> c = cursor(params);
  // Works from a '.facility' line whose name the registry has, and leads to its entry there. On a
  // code line the answer is null, as facility_at matches the directive's own line.
  const FacilityInfo* f = c ? facility_at(*c) : nullptr;
  if (!f || !f->code) return "null";
  return location(f->registry_path,
                  line_range(f->registry_path, f->registry_line));
}

// A code is named by its lines, by '.deprecated' lines that make it the
// replacement, by '.doc' lines that mention it, and by the baseline's
// entry; a facility by its directives, the registry's entries and the
// baseline's entry.
std::string Server::references(const Json* params) {
  std::optional<Cursor> c = cursor(params);
  if (!c) return "null";
  // params can be used without a test, because cursor found a document in it.
  const Json* ctx = params->member("context");
  const Json* decl = ctx ? ctx->member("includeDeclaration") : nullptr;
  // When the client does not say, or says something other than a boolean, the declarations are
  // listed too.
  bool declarations =
      !decl || decl->type != Json::Type::kBoolean || decl->text == "true";
  std::vector<std::string> out;
  if (const CodeInfo* code = code_at(*c))
    code_references(c->path, *code, declarations, out);
  else if (const FacilityInfo* f = facility_at(*c))
    facility_references(c->path, *f, declarations, out);
  else if (const CodeInfo* named = code_named_at(*c))
    code_references(c->path, *named, declarations, out);
  std::string list;
  // The same place can be gathered more than once, for instance when a file is linted under two
  // roots, and is sent once.
  std::set<std::string> seen;
  for (const std::string& l : out)
    if (seen.insert(l).second) list += (list.empty() ? "" : ",") + l;
  return "[" + list + "]";
}

void Server::code_references(const std::string& at, const CodeInfo& code,
                             bool declarations, std::vector<std::string>& out) {
  // `declarations` governs the code lines; the mentions in notes and the baseline's entries are
  // added either way.
  const std::string& name = code.name;
  for (const auto& [path, info] : files_) {
    for (const CodeInfo& other : info.codes)
      if (declarations && other.name == name)
        out.push_back(location(
            path,
            word_range(
                path, other.line,
                std::string_view(other.name).substr(other.prefix.size()))));
    for (const NoteInfo& note : info.notes) {
      // A '.url' line names an address and no code, so a name that happens to occur in it is not
      // counted.
      if (note.kind == NoteKind::kUrl) continue;
      std::vector<std::string> found = name_ranges(path, note.line, name);
      std::transform(found.begin(), found.end(), std::back_inserter(out),
                     [this, &file = path](const std::string& r) {
                       return location(file, r);
                     });
    }
  }
  const Project* p = project_of(at);
  if (!p || !p->baseline) return;
  // The facility has to match as well as the name. The place is found by text from the entry's
  // line on, so it marks the name inside the entry when it can and the line otherwise.
  for (const StableFacility& f : p->baseline->facilities)
    for (const StableCode& sc : f.codes)
      if (f.name == code.facility && sc.name == name)
        out.push_back(
            location(p->baseline_path,
                     entry_name_range(p->baseline_path, sc.entry_line, name)));
}

void Server::facility_references(const std::string& at, const FacilityInfo& f,
                                 bool declarations,
                                 std::vector<std::string>& out) {
  const std::string& name = f.longname;
  for (const auto& [path, info] : files_)
    for (const FacilityInfo& other : info.facilities)
      if (declarations && other.longname == name)
        out.push_back(location(path, word_range(path, other.line, name)));
  const Project* p = project_of(at);
  if (!p) return;
  // Goes through the recorded lines and not through Registry::find, so an entry in either registry
  // file, or an unfinished one, is listed as well.
  for (const RegistryLine& entry : p->registry_lines)
    if (entry.name == name)
      out.push_back(
          location(entry.path, word_range(entry.path, entry.line, name)));
  if (!p->baseline) return;
  for (const StableFacility& was : p->baseline->facilities)
    if (was.name == name)
      out.push_back(
          location(p->baseline_path,
                   entry_name_range(p->baseline_path, was.entry_line, name)));
}

std::string Server::highlights(const Json* params) {
  std::optional<Cursor> c = cursor(params);
  if (!c) return "null";
  if (const CodeInfo* code = code_at(*c))
    return "[{\"range\":" +
           word_range(
               c->path, code->line,
               std::string_view(code->name).substr(code->prefix.size())) +
           "}]";
  if (const FacilityInfo* f = facility_at(*c))
    return "[{\"range\":" + word_range(c->path, f->line, f->longname) + "}]";
  return "[]";
}

std::string Server::document_symbols(const Json* params) {
  std::string path = document_path(params);
  if (path.empty()) return "null";
  auto it = files_.find(path);
  if (it == files_.end()) return "[]";
  const FileInfo& info = it->second;
  std::string out;
  for (const FacilityInfo& f : info.facilities) {
    std::string children;
    LineNo last = f.line;
    for (const CodeInfo& code : info.codes) {
      if (code.facility != f.longname || code.line < f.line) continue;
      // A facility has no closing line, so it is taken to reach to its last code; without codes it
      // is its own line.
      last = std::max(last, code.line);
      std::string word_r =
          word_range(path, code.line,
                     std::string_view(code.name).substr(code.prefix.size()));
      children += (children.empty() ? "" : ",") + std::string("{\"name\":") +
                  json_string(code.name) +
                  ",\"kind\":" + std::to_string(SYMBOL_CONSTANT) +
                  ",\"range\":" + line_range(path, code.line) +
                  ",\"selectionRange\":" + word_r + "}";
    }
    std::string_view end_line = line_of(text_of(path), last - 1);
    // Written out by hand because range() covers a single line and this one spans from the
    // directive to the end of the last code's line. The protocol wants the selection range inside
    // it, which holds as it lies on the first line.
    std::string full =
        "{\"start\":{\"line\":" + std::to_string(f.line - 1) +
        ",\"character\":0},\"end\":{\"line\":" + std::to_string(last - 1) +
        ",\"character\":" +
        std::to_string(units_before(end_line, end_line.size(), enc_)) + "}}";
    if (!out.empty()) out += ',';
    out += "{\"name\":" + json_string(f.longname);
    out += ",\"detail\":" + json_string(f.shortname);
    out += ",\"kind\":" + std::to_string(SYMBOL_MODULE);
    out += ",\"range\":" + full;
    out += ",\"selectionRange\":" + word_range(path, f.line, f.longname);
    out += ",\"children\":[" + children + "]}";
  }
  return "[" + out + "]";
}

bool contains_folded(const std::string& name, const std::string& query) {
  // Folds byte by byte, which covers ASCII names. The cast to unsigned char is needed because
  // tolower is undefined for other negative values than EOF.
  auto fold = [](std::string s) {
    for (char& c : s)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return fold(name).find(fold(query)) != std::string::npos;
}

std::string Server::workspace_symbols(const Json* params) {
  const std::string_view* q = string_member(params, "query");
  // A missing or empty query is found at the start of any name, so it lists every facility and
  // code.
  std::string query(q ? *q : "");
  std::string out;
  auto add = [&](const std::string& name, int kind,
                 const std::string& container, const std::string& loc) {
    out += (out.empty() ? "" : ",") + std::string("{\"name\":") +
           json_string(name) + ",\"kind\":" + std::to_string(kind) +
           ",\"containerName\":" + json_string(container) +
           ",\"location\":" + loc + "}";
  };
  for (const auto& [path, info] : files_) {
    for (const FacilityInfo& f : info.facilities)
      if (contains_folded(f.longname, query))
        add(f.longname, SYMBOL_MODULE, "",
            location(path, line_range(path, f.line)));
    for (const CodeInfo& code : info.codes)
      if (contains_folded(code.name, query))
        add(code.name, SYMBOL_CONSTANT, code.facility,
            location(path, line_range(path, code.line)));
  }
  return "[" + out + "]";
}

// Offers what may stand where the cursor is: a directive at the start of a
// line, a severity word or a registry name after its directive.
std::string Server::completion(const Json* params) {
  std::optional<Cursor> c = cursor(params);
  if (!c) return "null";
  // A code line has nothing to offer but its argument word, so it goes its own way before the text
  // is looked at as a directive.
  if (const CodeInfo* code = code_at(*c)) return argument_completion(*c, *code);
  std::string_view before = c->text.substr(0, c->byte);
  std::size_t lead = 0;
  while (lead < before.size() && is_blank(before[lead])) ++lead;
  std::string_view typed = before.substr(lead);
  std::size_t blank = typed.find_first_of(" \t");
  std::vector<std::string> items;
  int kind = COMPLETION_KEYWORD;
  std::size_t from = c->byte;
  // For "  .sev" the edit starts at byte 2, the dot, so that the accepted word replaces what was
  // typed. Both directives are offered whatever letters follow, and the client narrows them down.
  if (!typed.empty() && typed[0] == '.' && blank == std::string_view::npos) {
    from = lead;
    items.assign(std::begin(DIRECTIVES), std::end(DIRECTIVES));
  } else if (blank != std::string_view::npos && typed[0] == '.') {
    std::string_view keyword = typed.substr(0, blank);
    std::string_view rest = typed.substr(blank);
    std::size_t skip = rest.find_first_not_of(" \t");
    rest =
        skip == std::string_view::npos ? std::string_view() : rest.substr(skip);
    // A blank after the second word means that the directive already has its argument, so nothing
    // is offered. For ".severity WA" the rest is "WA" and the edit starts two bytes before the
    // cursor.
    if (rest.find_first_of(" \t") != std::string_view::npos) return "[]";
    from = c->byte - rest.size();
    if (keyword == ".severity") {
      std::copy_if(std::begin(SEVERITY_WORDS), std::end(SEVERITY_WORDS),
                   std::back_inserter(items),
                   [](const char* word) { return is_severity_name(word); });
      kind = COMPLETION_ENUM_MEMBER;
    }
    if (keyword == ".facility") {
      if (const Project* p = project_of(c->path)) items = p->registry_names;
      kind = COMPLETION_MODULE;
    }
  }
  std::string r = range(c->path, c->line, from, c->byte);
  std::string out;
  // A facility may have an entry in both registry files, and its name is offered once.
  std::set<std::string> seen;
  for (const std::string& label : items)
    if (seen.insert(label).second)
      out += (out.empty() ? "" : ",") + std::string("{\"label\":") +
             json_string(label) + ",\"kind\":" + std::to_string(kind) +
             ",\"textEdit\":{\"range\":" + r +
             ",\"newText\":" + json_string(label) + "}}";
  return "[" + out + "]";
}

// Where the argument word of a code line stands, or would stand before its
// text: the word the text's conversions want, as the linter suggests it.
std::string Server::argument_completion(const Cursor& c, const CodeInfo& code) {
  std::string_view line = c.text;
  std::string_view name =
      std::string_view(code.name).substr(code.prefix.size());
  // Compares the line as it is now with the name that was recorded, so that the offsets below are
  // counted from the right place.
  std::size_t name_at = line.find_first_not_of(" \t");
  if (name_at == std::string_view::npos ||
      line.compare(name_at, name.size(), name) != 0)
    return "[]";
  std::size_t word_at = line.find_first_not_of(" \t", name_at + name.size());
  if (word_at == std::string_view::npos) word_at = line.size();
  std::size_t word_end = word_at + code.args.size();
  // With no argument word yet, the cursor must be after the name and no further than the start of
  // the text: in "LOST The link" that is byte 5. With a word of two characters there, bytes 5 to 7
  // are in it, and the whole word is replaced.
  bool in_word = code.args.empty() ? c.byte <= word_at : c.byte >= word_at;
  std::optional<std::string> wanted = wanted_argument_word(code.written);
  if (!wanted || c.byte <= name_at + name.size() || !in_word ||
      c.byte > word_end)
    return "[]";
  std::size_t from = code.args.empty() ? c.byte : word_at;
  // An inserted word keeps a blank before the text.
  std::string text =
      *wanted + (code.args.empty() && c.byte == word_at ? " " : "");
  // Shown whatever word is typed there: the conversions decide it.
  std::string typed(line.substr(from, c.byte - from));
  return "[{\"label\":" + json_string(*wanted) +
         ",\"kind\":" + std::to_string(COMPLETION_VALUE) +
         ",\"detail\":\"the argument word of the text's conversions\"" +
         ",\"filterText\":" + json_string(typed) + ",\"textEdit\":{\"range\":" +
         range(c.path, c.line, from, code.args.empty() ? c.byte : word_end) +
         ",\"newText\":" + json_string(text) + "}}]";
}

// The linter's suggestion for a diagnostic, titled as a client lists it.
std::optional<Suggestion> Server::suggestion(const std::string& path,
                                             const Found& f) {
  if (!f.d.fix) return std::nullopt;
  const Fix& fix = *f.d.fix;
  // The replacement may end in a blank that parts it from the text; the title shows it without,
  // and the edit keeps it.
  std::string word(trim_right(fix.replacement));
  std::string title =
      f.d.rule != Rule::kConversionsMismatch ? "Change to '" + word + "'"
      : word.empty()                         ? "Remove the argument word"
                     : "Set the argument word to '" + word + "'";
  // An end that is not beyond the start makes a pure insertion. Columns become 0-based bytes here,
  // and range() turns those into the client's units.
  std::uint32_t start = fix.at.column > 0 ? fix.at.column - 1 : 0;
  std::uint32_t end =
      fix.at.end_column > fix.at.column ? fix.at.end_column - 1 : start;
  return Suggestion{title,
                    "{\"range\":" + range(path, fix.at.line, start, end) +
                        ",\"newText\":" + json_string(fix.replacement) + "}"};
}

// Line `line` of `text` with its line end, and the linter's fixes of it
// applied, the last first so that the columns of the others hold.
std::string fixed_line(std::string_view text,
                       const std::vector<std::size_t>& starts, LineNo line,
                       std::vector<const Fix*> fixes) {
  std::size_t start = line_start(starts, line);
  // Reaches to the start of the next line, so the line end comes along, or to the end of the text
  // on a last line that has none.
  std::string out(text.substr(start, line_start(starts, line + 1) - start));
  std::size_t body = out.find_first_of("\r\n");
  if (body == std::string::npos) body = out.size();
  fixes.erase(
      std::remove_if(fixes.begin(), fixes.end(),
                     [line](const Fix* f) { return f->at.line != line; }),
      fixes.end());
  std::sort(fixes.begin(), fixes.end(), [](const Fix* a, const Fix* b) {
    return a->at.column > b->at.column;
  });
  for (const Fix* f : fixes) {
    std::size_t from = f->at.column > 0 ? f->at.column - 1 : 0;
    std::size_t to =
        f->at.end_column > f->at.column ? f->at.end_column - 1 : from;
    // A replacement that would reach into the line end is left out, so the moved line stays one
    // line.
    if (to <= body) out.replace(from, to - from, f->replacement);
  }
  return out;
}

// The codes a release has, by facility and macro name, with their numbers.
using Released = std::map<std::pair<std::string_view, std::string_view>, long>;
// The keys are views into the baseline's strings, so the map must not outlive it. Without a
// baseline the map is empty, and no code counts as released.
Released released_codes(const Baseline* base) {
  Released released;
  for (std::size_t i = 0; base && i < base->facilities.size(); ++i)
    for (const StableCode& c : base->facilities[i].codes)
      released[{base->facilities[i].name, c.name}] = c.number;
  return released;
}

// The new lines that renumber released codes below them, which the linter
// reports as codes of the baseline that moved and as new names on their
// codes: those above the last released code that a line inserted pushed
// down. A line that took the place of a removed one pushes none down, and
// moving it would move the codes after it.
std::vector<Move> Server::moves(const std::string& path) {
  const Project* p = project_of(path);
  auto it = files_.find(path);
  if (!p || !p->baseline || it == files_.end()) return {};
  const FileInfo& info = it->second;
  Released released = released_codes(&*p->baseline);
  // Of each facility: its last code, and the highest number of a released
  // code pushed down.
  std::map<std::string_view, const CodeInfo*> last;
  // With A = 0 and B = 1 released and the lines A, N, B in the file, B now has 2, which is above
  // 1, so it was pushed and the facility's value is 2. N is not released and its 1 is below 2, so
  // N moves. With B replaced by N, nothing is pushed and N stays.
  std::map<std::string_view, std::size_t> pushed;
  for (const CodeInfo& code : info.codes) {
    const CodeInfo*& l = last[code.facility];
    if (!l || code.line > l->line) l = &code;
    auto was = released.find({code.facility, code.name});
    if (was != released.end() && static_cast<long>(code.number) > was->second)
      pushed[code.facility] = std::max(pushed[code.facility], code.number);
  }
  std::set<LineNo> notes;
  for (const NoteInfo& n : info.notes) notes.insert(n.line);
  // Follows directly adjoining note lines, so a code's '.doc' or '.url' lines travel with it; the
  // first line that is no note ends the block.
  auto block_end = [&notes](LineNo line) {
    while (notes.count(line + 1)) ++line;
    return line;
  };
  std::vector<Move> out;
  for (const CodeInfo& code : info.codes) {
    auto below = pushed.find(code.facility);
    // A new code at or past the highest pushed number stands below the released ones and disturbs
    // none, so it stays.
    if (below == pushed.end() || code.number >= below->second ||
        released.count({code.facility, code.name}))
      continue;
    const CodeInfo& end = *last[code.facility];
    out.push_back({&code, code.line, block_end(code.line), block_end(end.line),
                   end.severity});
  }
  return out;
}

// Takes each move's lines out, and puts them after the end of their
// facility in the order they had, with a '.severity' line where the one in
// force there is not theirs; `fixes` of the lines moved are applied to them.
std::string Server::move_edits(const std::string& path,
                               const std::vector<Move>& moves,
                               const std::vector<const Fix*>& fixes) {
  // Line numbers of all edits refer to the text before any change, as the protocol applies the
  // edits of one document together. That is why the removals do not shift the place of insertion.
  const std::string& text = text_of(path);
  std::vector<std::size_t> starts = line_starts(text);
  auto at = [](LineNo line, std::size_t character) {
    return "{\"line\":" + std::to_string(line) +
           ",\"character\":" + std::to_string(character) + "}";
  };
  std::string edits;
  std::map<LineNo, std::string> blocks;    // by the facility's end
  std::map<LineNo, std::string> severity;  // in force after each block
  for (const Move& m : moves) {
    edits += (edits.empty() ? "" : ",") +
             std::string("{\"range\":{\"start\":") + at(m.first - 1, 0) +
             ",\"end\":" + at(m.last, 0) + "},\"newText\":\"\"}";
    std::string lines;
    for (LineNo l = m.first; l <= m.last; ++l)
      lines += fixed_line(text, starts, l, fixes);
    std::string eol = lines.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // emplace leaves an existing entry alone, so the first move to this end starts from the
    // severity of the facility's last code and later ones from that of the move before.
    std::string& in_force =
        severity.emplace(m.end, m.end_severity).first->second;
    // Compared by code, so two spellings of one severity need no directive. With ERROR in force,
    // moving two INFO lines and then an ERROR line writes '.severity INFO' before the first and
    // '.severity ERROR' before the third.
    if (severity_code(m.code->severity) != severity_code(in_force))
      blocks[m.end] += ".severity " + m.code->severity + eol;
    in_force = m.code->severity;
    blocks[m.end] += lines;
  }
  for (auto& [end, block] : blocks) {
    // `end` is a 1-based line, so the same number counted from 0 is the start of the line after
    // it, where the block goes in.
    std::size_t after = line_start(starts, end + 1);
    std::string position = at(end, 0);
    if (after == 0 || text[after - 1] != '\n') {
      // The facility ends the text, without a line end.
      std::string_view last = line_of(text, end - 1);
      position = at(end - 1, units_before(last, last.size(), enc_));
      std::string eol =
          block.size() > 1 && block[block.size() - 2] == '\r' ? "\r\n" : "\n";
      // The line end moves from the back of the block to its front: "N text\n" becomes "\nN text",
      // which starts a new line and leaves the text without a final line end, as it was.
      block.erase(block.size() - eol.size());
      block.insert(0, eol);
    }
    edits += ",{\"range\":{\"start\":";
    edits += position;
    edits += ",\"end\":";
    edits += position;
    edits += "},\"newText\":";
    edits += json_string(block);
    edits += '}';
  }
  return edits;
}

std::string Server::code_actions(const Json* params) {
  std::string path = document_path(params);
  const Json* r = params ? params->member("range") : nullptr;
  if (path.empty() || !r) return "null";
  // Lines are made 1-based to compare with the findings. A range without its lines gives 0 for
  // both and selects nothing.
  long first = number_member(r->member("start"), "line") + 1;
  long last = number_member(r->member("end"), "line") + 1;
  const Json* ctx = params->member("context");
  const Json* only = ctx ? ctx->member("only") : nullptr;
  // A requested kind covers its sub-kinds by prefix: "source" matches "source.fixAll" but not
  // "quickfix". Without a list, every kind is wanted.
  auto wanted = [only](std::string_view kind) {
    return !only ||
           std::any_of(only->items.begin(), only->items.end(),
                       [kind](const Json& k) {
                         return kind.substr(0, k.text.size()) == k.text;
                       });
  };
  auto it = found_.find(path);
  if (it == found_.end()) return "[]";
  std::string uri_key = json_string(path_to_uri(path));
  auto action = [&](const std::string& title, const std::string& diagnostics,
                    const std::string& edits) {
    return "{\"title\":" + json_string(title) +
           ",\"kind\":\"quickfix\",\"isPreferred\":true,\"diagnostics\":[" +
           diagnostics + "],\"edit\":{\"changes\":{" + uri_key + ":[" + edits +
           "]}}}";
  };
  std::vector<Move> moved = moves(path);
  auto in_moved = [&moved](LineNo line) {
    return std::any_of(moved.begin(), moved.end(), [line](const Move& m) {
      return m.first <= line && line <= m.last;
    });
  };
  std::string out;
  std::string all;
  std::vector<const Fix*> carried;  // on lines that move
  for (const Found& f : it->second) {
    std::optional<Suggestion> found = suggestion(path, f);
    if (!found) continue;
    const Suggestion& fix = *found;
    // An edit inside a block that is also removed would overlap the removal, which the protocol
    // forbids. Such suggestions are set aside and worked into the moved text by move_edits.
    if (in_moved(f.d.fix->at.line))
      carried.push_back(&*f.d.fix);
    else
      all += (all.empty() ? "" : ",") + fix.edit;
    // The suggestions of the whole file are gathered before this test, since the action for all of
    // them does not depend on the selected lines.
    long line = static_cast<long>(f.d.at.line);
    if (!wanted("quickfix") || line < first || line > last) continue;
    out += (out.empty() ? "" : ",") +
           action(fix.title, diagnostic(path, f), fix.edit);
  }
  for (const Move& m : moved) {
    long line = static_cast<long>(m.code->line);
    if (!wanted("quickfix") || line < first || line > last) continue;
    std::string diagnostics;
    // Ties the action to the finding on the same line, so that the client can offer it there. The
    // list stays empty when the line has no such finding.
    for (const Found& f : it->second)
      if (f.d.at.line == m.code->line && f.d.rule == Rule::kBaselineCodeReused)
        diagnostics += (diagnostics.empty() ? "" : ",") + diagnostic(path, f);
    out += (out.empty() ? "" : ",") +
           action("Move this new line to the end of the facility", diagnostics,
                  move_edits(path, {m}, {}));
  }
  // All moves go through one call, so that several blocks with the same end are joined in order
  // into one insertion with the right '.severity' lines between them.
  if (!moved.empty())
    all += (all.empty() ? "" : ",") + move_edits(path, moved, carried);
  // Offered only to a client that asks for kinds by name, as one does when it runs actions on
  // saving; it is not in the plain list of a selection.
  if (!all.empty() && only && wanted("source.fixAll"))
    out += (out.empty() ? "" : ",") +
           std::string(
               "{\"title\":\"Apply every suggestion of tarvex-lint\","
               "\"kind\":\"source.fixAll\",\"edit\":{\"changes\":{") +
           uri_key + ":[" + all + "]}}}";
  return "[" + out + "]";
}

std::string Server::inlay_hints(const Json* params) {
  std::string path = document_path(params);
  if (path.empty()) return "null";
  auto it = files_.find(path);
  if (it == files_.end()) return "[]";
  const Project* project = project_of(path);
  Released released = released_codes(
      project && project->baseline ? &*project->baseline : nullptr);
  // Of each facility, the numbers of its released codes in order: before a
  // released code, a line inserted moves it and those after it.
  std::map<std::string_view, std::vector<std::size_t>> numbers;
  // Holds today's numbers and not the released ones, because they are compared with the numbers in
  // the file as it stands.
  for (const CodeInfo& code : it->second.codes)
    if (released.count({code.facility, code.name}))
      numbers[code.facility].push_back(code.number);
  for (auto& [facility, list] : numbers) std::sort(list.begin(), list.end());
  std::string out;
  for (const CodeInfo& code : it->second.codes) {
    const std::vector<std::size_t>& list = numbers[code.facility];
    // Counts the released codes from this one to the end, itself included: with the numbers 0, 1
    // and 3, the hint before number 1 says that 2 would be renumbered. Codes that are not released
    // get no such hint.
    if (auto moved = std::distance(
            std::lower_bound(list.begin(), list.end(), code.number),
            list.end());
        moved > 0 && released.count({code.facility, code.name})) {
      if (!out.empty()) out += ',';
      out += "{\"position\":{\"line\":" + std::to_string(code.line - 1);
      out += ",\"character\":0},\"label\":";
      out += json_string("a line here renumbers " + std::to_string(moved) +
                         " released");
      out += ",\"paddingRight\":true}";
    }
    const FacilityInfo* f = facility_named(path, code.facility);
    std::string label = "#" + std::to_string(code.number);
    // Without a registry entry the label stops at the number, as the value cannot be worked out.
    if (f && f->code)
      label += " = " + std::to_string(*f->code * (OFFSET_MASK + 1L) +
                                      static_cast<long>(code.number));
    std::string_view line = line_of(text_of(path), code.line - 1);
    out += (out.empty() ? "" : ",") + std::string("{\"position\":{\"line\":") +
           std::to_string(code.line - 1) + ",\"character\":" +
           std::to_string(units_before(line, line.size(), enc_)) +
           "},\"label\":" + json_string(label) + ",\"paddingLeft\":true}";
  }
  return "[" + out + "]";
}

// A code's name within its file; a name that a release has is part of
// what the release promised, and stays.
std::optional<std::string> Server::rename(const Json* params, bool prepare,
                                          std::string& problem) {
  std::optional<Cursor> c = cursor(params);
  const CodeInfo* code = c ? code_at(*c) : nullptr;
  if (!code) {
    problem = "only the name of a code line can be renamed";
    return std::nullopt;
  }
  // Compares the macro name in every facility of the baseline, since users of the released code
  // refer to it by that name alone.
  auto released = [code](const StableFacility& f) {
    return std::any_of(
        f.codes.begin(), f.codes.end(),
        [code](const StableCode& sc) { return sc.name == code->name; });
  };
  if (const Project* p = project_of(c->path);
      p && p->baseline &&
      std::any_of(p->baseline->facilities.begin(),
                  p->baseline->facilities.end(), released)) {
    problem = code->name + " is released in the baseline " + p->baseline->path +
              "; a new name would break its users";
    return std::nullopt;
  }
  std::string at =
      word_range(c->path, code->line,
                 std::string_view(code->name).substr(code->prefix.size()));
  // The checks above have passed, so the range is the answer to "prepareRename"; the new name is
  // not known yet at that point.
  if (prepare) return at;
  const std::string_view* new_name = string_member(params, "newName");
  std::string word(new_name ? *new_name : "");
  // The user may type the name with or without the prefix: with the prefix "NET_", both "NET_GONE"
  // and "GONE" write "GONE" on the line. A name that is the prefix alone leaves nothing and is
  // refused below.
  if (word.compare(0, code->prefix.size(), code->prefix) == 0)
    word = word.substr(code->prefix.size());
  // Tested with the prefix in front, because that is the macro name the code will have.
  if (word.empty() || !is_identifier(code->prefix + word)) {
    problem = "'" + std::string(new_name ? *new_name : "") +
              "' is no name for a code";
    return std::nullopt;
  }
  return "{\"changes\":{" + json_string(path_to_uri(c->path)) +
         ":[{\"range\":" + at + ",\"newText\":" + json_string(word) + "}]}}";
}

}  // namespace

// Serves until the client ends the session and gives the exit status of the process.
// `read_options` is kept by reference, which holds because the server lives no longer than this
// call.
int serve_lsp(const ReadProjectOptions& read_options) {
  Server server(read_options);
  return server.run();
}
