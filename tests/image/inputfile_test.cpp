#include "image/inputfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/tempdir.h"

namespace {

using namespace std::chrono_literals;

// What stands at the name changes between a regular file and a FIFO without a writer, each
// swap one rename, while the tool's reader reads the name again and again. A reader that
// looks at the name before it opens it sooner or later sees the file, then opens the FIFO,
// and waits for a writer for ever. Asking the opened handle what it is cannot wait.
TEST(InputFileTest, AFifoSwappedInAtTheNameIsRefusedWithoutWaiting) {
  support::CTempDir temp{"kavrell-inputfile"};
  const std::string dir = temp.Path();
  const std::string plain = dir + "/plain.s19";
  const std::string fifo = dir + "/fifo.s19";
  const std::string name = dir + "/image.s19";
  const std::string image = "S1130000000102030405060708090A0B0C0D0E0F74\n";
  { std::ofstream(plain, std::ios::binary) << image; }
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::link(plain.c_str(), name.c_str()), 0);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string step = dir + "/step";
    while (!stop) {
      for (const std::string* next : {&fifo, &plain}) {
        if (::link(next->c_str(), step.c_str()) == 0) ::rename(step.c_str(), name.c_str());
      }
    }
  });

  std::atomic<int> reads{0};
  std::atomic<bool> reading{true};
  int fileReads = 0;
  int refusals = 0;
  int others = 0;
  std::thread reader([&] {
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
      const CInputFile read = ReadInputFile(name, kMaxImageBytes);
      if (read.error.empty() && read.bytes == image) {
        ++fileReads;
      } else if (read.error == name + ": cannot read: it is no regular file" &&
                 read.bytes.empty()) {
        ++refusals;
      } else {
        ++others;
      }
      ++reads;
    }
    reading = false;
  });

  // A read that has not come back for three seconds waits on the FIFO (a busy machine may
  // hold a thread back for a while, never that long): a writer that opens and closes it
  // lets it go, so that the test ends either way.
  bool waited = false;
  int seen = -1;
  auto since = std::chrono::steady_clock::now();
  while (reading) {
    std::this_thread::sleep_for(10ms);
    if (reads != seen) {
      seen = reads;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since > 3s) {
      waited = true;
      stop = true;
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      since = std::chrono::steady_clock::now();
    }
  }
  stop = true;
  reader.join();
  swapper.join();

  EXPECT_FALSE(waited) << "a read opened the FIFO and waited for a writer";
  EXPECT_EQ(others, 0) << "reads that were neither the whole file nor the refusal";
  // Both stood at the name while it was read, or the test showed nothing.
  EXPECT_GT(fileReads, 0);
  EXPECT_GT(refusals, 0);
}

}  // namespace
