#pragma once

// Sets a flag for as long as it lives and clears it when it goes, however
// the scope that holds it ends.
class ZamrelFlagGuard {
 public:
  explicit ZamrelFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~ZamrelFlagGuard() { flag_ = false; }
  ZamrelFlagGuard(const ZamrelFlagGuard&) = delete;
  ZamrelFlagGuard& operator=(const ZamrelFlagGuard&) = delete;

 private:
  bool& flag_;
};
