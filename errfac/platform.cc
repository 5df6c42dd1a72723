// What every platform layer shares (platform.h, output.h): the path helpers
// built on the platform's rules of paths, the temporaries' names, the buffer
// in front of an output and the output's own steps.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "output.h"

namespace {

// Where the last component of `path` starts: after its last separator, or
// after its root.
std::size_t last_start(const std::string& path) {
  std::size_t root = root_size(path);
  for (std::size_t i = path.size(); i > root; --i)
    if (is_separator(path[i - 1])) return i;
  return root;
}

constexpr std::size_t BUF_SIZE = 65536;

}  // namespace

std::string dir_part(const std::string& path) {
  std::size_t start = last_start(path);
  if (start == 0) return std::string();
  std::size_t root = root_size(path);
  return path.substr(0, start > root ? std::max(start - 1, root) : root);
}

std::string name_part(const std::string& path) {
  return path.substr(last_start(path));
}

std::string temporary_name(const std::string& name) {
  static const char LETTERS[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = temporary_seed();
  std::string temp = "." + name.substr(0, 200) + ".tarvex-";
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    temp += LETTERS[(state >> 33) % (sizeof LETTERS - 1)];
  }
  return temp;
}

FileBuf::FileBuf() : OutBuf(BUF_SIZE) {}

void FileBuf::attach(NativeFile file, bool keep) {
  file_ = file;
  keep_ = keep;
}

void FileBuf::drain(const char* p, std::size_t n) {
  if (keep_) {
    kept_.append(p, n);
    return;
  }
  if (keep_copy_) copy_.append(p, n);
  if (failed_ || n == 0 || write_all(file_, p, n)) return;
  failed_ = true;
  err_ = errno;
}

bool FileBuf::flush_all() {
  flush();
  return !failed_;
}

bool FileBuf::same_as(const std::string& text) {
  flush();
  return (keep_ ? kept_ : copy_) == text;
}

std::size_t FileBuf::kept_size() {
  flush();
  return kept_.size();
}

bool FileBuf::write_kept() {
  flush();
  keep_ = false;
  drain(kept_.data(), kept_.size());
  std::string().swap(kept_);
  return !failed_;
}

std::unique_ptr<Output> Output::open(std::string path, const Output* sibling,
                                     OutputFailure& failed) {
  std::unique_ptr<Impl> impl = open_output(
      std::move(path), sibling ? sibling->impl_.get() : nullptr, failed);
  if (!impl) return nullptr;
  return std::unique_ptr<Output>(new Output(std::move(impl)));
}

Output::Output(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Output::~Output() = default;

OutBuf& Output::stream() { return impl_->buf_; }

bool Output::close(OutputFailure& failed) { return impl_->close(failed); }

bool Output::prepare(bool keep_old, OutputFailure& failed) {
  return impl_->prepare(keep_old, failed);
}

void Output::keep_if_unchanged() {
  impl_->keep_same_ = true;
  impl_->buf_.keep_copy();
}

bool Output::commit(OutputFailure& failed) {
  return impl_->unchanged_ || impl_->commit(failed);
}

bool Output::restore() { return impl_->unchanged_ || impl_->restore(); }

void Output::forget_old() { impl_->forget_old(); }

bool Output::made_file() const { return !impl_->old_ && !impl_->streamed_; }

bool Output::in_place() const { return impl_->in_place_; }

// The signals are held throughout, so that none ends the run between the
// two. Only the first needs a second name of its old content; one that
// could not be used to put it back is kept, the one copy of it left.
bool replace_together(Output* const (&outputs)[2], OutputFailure& failed,
                      int& which) {
  SignalsHeld held;
  Output* first = outputs[0];
  Output* second = outputs[1];
  if (first->in_place() && !second->in_place()) std::swap(first, second);
  // The output that failed; the first's second name is kept only where it
  // could not be used.
  auto fail = [&](const Output* out, bool keep) {
    which = out == outputs[0] ? 0 : 1;
    if (!keep) first->forget_old();
    return false;
  };
  if (!first->prepare(true, failed)) return fail(first, false);
  if (!second->prepare(false, failed)) return fail(second, false);
  if (!first->commit(failed)) return fail(first, false);
  if (!second->commit(failed)) return fail(second, !first->restore());
  first->forget_old();
  return true;
}
