#pragma once

#include <string>

// A new version of a file that replaces it only when complete. It is written
// under a temporary name in the target's own folder (so that the rename
// cannot cross file systems) and renamed over the target by commit(); until
// then the target stays byte for byte as it was. A temporary file that is not
// committed is removed when this object goes. A target that is a symbolic
// link is replaced where it points, as writing through the link would, also
// when nothing is there yet (the link stays a link). Only
// a regular file the user may write is replaced, and it keeps its
// permission bits; anything else in its place (a FIFO, a device, a socket, a
// folder) is refused and left alone.
class ZamrelReplacingFile {
 public:
  explicit ZamrelReplacingFile(std::string target);
  ~ZamrelReplacingFile();
  ZamrelReplacingFile(const ZamrelReplacingFile&) = delete;
  ZamrelReplacingFile& operator=(const ZamrelReplacingFile&) = delete;

  // Creates the temporary file, empty. False, with the reason, when the
  // target may not be replaced or the folder cannot take a new file.
  bool create(std::string& error);
  // The name to write to, once created.
  const std::string& temp_path() const { return temp_; }
  // Puts the written file on disk and in the target's place.
  bool commit(std::string& error);
  // Removes the temporary file; the target is untouched.
  void discard();

 private:
  std::string target_;
  std::string temp_;
  bool committed_ = false;
  // The existing target's permission bits, which the new file takes.
  int keep_mode_ = -1;
};
