#pragma once

// Test support for the image tools: files read and written, the assembler run
// in-process on its command line, and the disassembly of an image followed by its
// reassembly.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dis/disassembler.h"
#include "driver/kavrell.h"
#include "platform/console.h"
#include "support/tempdir.h"

namespace distest {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

struct CAssemblerRun {
  int status = -1;
  std::string console;
};

// Runs the assembler's command line on dir/name.asc with the options.
inline CAssemblerRun RunAssembler(const std::filesystem::path& source,
                                  const std::vector<std::string>& options) {
  std::vector<std::string> args = {"kavrell", source.string()};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  CStringConsole console;
  CAssemblerRun run;
  // Includes are looked up against the current directory, as on the command line.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(source.parent_path());
  run.status = RunKavrell(static_cast<int>(argv.size()), argv.data(), console);
  std::filesystem::current_path(before);
  run.console = console.Text();
  return run;
}

inline std::string Messages(const CDisResult& result) {
  std::string out;
  for (const std::string& m : result.messages) out += m + "\n";
  return out;
}

// Disassembles the image, reassembles the output with the options and expects the same
// bytes. Returns the disassembly.
inline CDisResult ExpectRoundTrip(const std::string& image, const CDisOptions& options,
                                  const std::vector<std::string>& assemblerOptions) {
  const CDisResult result = Disassemble(image, options);
  EXPECT_TRUE(result.readable);
  EXPECT_TRUE(result.reassembles) << Messages(result);
  const support::CTempDir scratch("kavrell_dis");
  const std::filesystem::path source = std::filesystem::path(scratch.Path()) / "back.asc";
  WriteBytes(source, result.output);
  const CAssemblerRun run = RunAssembler(source, assemblerOptions);
  EXPECT_EQ(run.status, 0) << run.console << result.output;
  const std::string again = ReadBytes(std::filesystem::path(scratch.Path()) / "back.s19");
  EXPECT_EQ(again, image) << "disassembly:\n" << result.output << Messages(result);
  return result;
}

}  // namespace distest
