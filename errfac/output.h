// What the platform layers' outputs share (platform.cc): the buffer in front
// of an output's file, and what every platform's output is.
#ifndef TARVEX_OUTPUT_H
#define TARVEX_OUTPUT_H

#include <memory>
#include <optional>
#include <string>

#include "ErrFac.h"
#include "platform.h"

// The buffer in front of an output's file. The first failed write is kept,
// with its errno value, and what follows is dropped; one told to keep keeps
// everything in memory until write_kept().
class FileBuf : public OutBuf {
 public:
  FileBuf();
  FileBuf(const FileBuf&) = delete;
  FileBuf& operator=(const FileBuf&) = delete;
  ~FileBuf() = default;
  void attach(NativeFile file, bool keep);
  // Writes out what is buffered; false when any write failed.
  bool flush_all();
  // How much is kept, all of it, once what is buffered is added.
  std::size_t kept_size();
  // Writes out what was kept, and from then on writes through.
  bool write_kept();
  // The errno value of the write that failed.
  int error() const { return err_; }
  // From now on a copy of what is written is kept, for same_as().
  void keep_copy() { keep_copy_ = true; }
  // Whether all that was written, once flushed, is `text`.
  bool same_as(const std::string& text);

 private:
  void drain(const char* p, std::size_t n) override;
  NativeFile file_ = -1;
  bool keep_ = false;
  bool failed_ = false;
  int err_ = 0;
  std::string kept_;
  bool keep_copy_ = false;
  std::string copy_;
};

// Each platform's output is one of these; open_output() makes it.
struct Output::Impl {
  explicit Impl(std::string path) : path_(std::move(path)) {}
  virtual ~Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  virtual bool close(OutputFailure& failed) = 0;
  virtual bool prepare(bool keep_old, OutputFailure& failed) = 0;
  virtual bool commit(OutputFailure& failed) = 0;
  virtual bool restore() = 0;
  virtual void forget_old() = 0;
  // The content of the file opened, read again through its name; nothing
  // when the name no longer holds it or it cannot be read.
  virtual std::optional<std::string> old_content() const = 0;
  // For prepare(): whether the output is to be left as it is, its new
  // content the same as its old.
  bool same_as_old() {
    if (!keep_same_ || !old_ || streamed_) return false;
    std::optional<std::string> old = old_content();
    return old && buf_.same_as(*old);
  }

  const std::string path_;     // as given, for the trace and the messages
  std::optional<FileId> old_;  // the file replaced, as opened
  bool streamed_ = false;      // a device or pipe, written through
  bool in_place_ = false;      // a regular file that commit() writes itself
  bool keep_same_ = false;     // left as it is if its content is the same
  bool unchanged_ = false;     // so left, as prepare() found
  FileBuf buf_;
};

// Set `failed` to the step that failed and its errno value, and give false.
inline bool failed_to_open(OutputFailure& failed, int err) {
  failed = {OutputFailure::Step::kOpen, err};
  return false;
}
inline bool failed_to_write(OutputFailure& failed, int err) {
  failed = {OutputFailure::Step::kWrite, err};
  return false;
}

// Nothing, and `failed` set, when the output cannot be opened; whatever was
// made for it is gone by then, or marked for removal.
std::unique_ptr<Output::Impl> open_output(std::string path,
                                          const Output::Impl* sibling,
                                          OutputFailure& failed);

#endif  // TARVEX_OUTPUT_H
