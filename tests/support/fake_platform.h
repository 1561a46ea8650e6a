// A fake platform for tests: wraps the operating system's file calls and lets a test
// make reads, writes, seeks or closes fail. Installed for the lifetime of the object.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform_hooks.h"

struct FAKE_FILE_FAULTS {
  bool fail_read = false;
  bool fail_write = false;
  int32_t fail_write_from = 0;  // > 0: write call number n (counting from 1) and every later one fail
  bool short_write = false;  // writes one byte less than asked and reports success
  bool fail_seek = false;
  bool fail_close = false;   // closes the file, then reports failure
  int32_t close_calls = 0;
  int64_t read_calls = 0;
  int32_t write_calls = 0;
};

class FAKE_PLATFORM_FILES {
 public:
  FAKE_PLATFORM_FILES();
  ~FAKE_PLATFORM_FILES();
  FAKE_PLATFORM_FILES(const FAKE_PLATFORM_FILES&) = delete;
  FAKE_PLATFORM_FILES& operator=(const FAKE_PLATFORM_FILES&) = delete;
  FAKE_FILE_FAULTS& faults();
};

// A file name in the working directory, unique per call, removed by the destructor.
class TEMP_FILE {
 public:
  explicit TEMP_FILE(const char* tag);
  ~TEMP_FILE();
  const char* path() const { return path_.c_str(); }
  void write(const uint8_t* bytes, size_t count) const;
  std::string read() const;

 private:
  std::string path_;
};

// Blocks of the library heap still live.
int64_t liveBlocks();
