#pragma once

#include <string>
#include <vector>

// The program's arguments as UTF-8 strings, in the argc/argv shape that main hands over.
// POSIX passes them on as they are. Windows builds them from the UTF-16 command line
// (CommandLineToArgvW), so that names outside the console's code page arrive intact; the
// `argv` of main there has them already turned into that code page, with '?' for what it
// lacks.
class CArguments {
 public:
  CArguments(int argc, char** argv);
  CArguments(const CArguments&) = delete;
  CArguments& operator=(const CArguments&) = delete;

  int Count() const { return static_cast<int>(strings_.size()); }
  // Null-terminated, as argv is; valid while this object lives.
  char** Values() { return pointers_.data(); }

 private:
  void Point();

  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};
