#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

TEST(InterruptTest, EveryConsoleSignalOnlyClearsTheRunFlag) {
  for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
    g_kavrellRunFlag = 1;
    const CSavedInterruptHandlers saved = InstallInterruptHandler();
    ASSERT_EQ(std::raise(signal), 0);
    // Still running, and the flag tells the scanner to stop.
    EXPECT_EQ(g_kavrellRunFlag, 0) << "signal " << signal;
    RemoveInterruptHandler(saved);
  }
  g_kavrellRunFlag = 1;
}

TEST(InterruptTest, RemoveRestoresThePreviousDisposition) {
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &before), 0);
  const CSavedInterruptHandlers saved = InstallInterruptHandler();
  struct sigaction during {};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &during), 0);
  EXPECT_NE(during.sa_handler, before.sa_handler);
  RemoveInterruptHandler(saved);
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(InterruptTest, AClosedConsoleDoesNotEndTheRun) {
  // A console that has gone away (the reader of a pipe has ended) makes writes fail;
  // the assembly must go on and write its files rather than be killed by SIGPIPE. The
  // write is tried in a child, so that a failure cannot take the test program with it.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const CSavedInterruptHandlers saved = InstallInterruptHandler();
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(2);
    ::close(fds[0]);
    errno = 0;
    const bool failed = ::write(fds[1], "x", 1) == -1 && errno == EPIPE;
    RemoveInterruptHandler(saved);
    ::_exit(failed && g_kavrellRunFlag == 1 ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(wstatus)) << "killed by signal " << WTERMSIG(wstatus);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);

  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &before), 0);
  const CSavedInterruptHandlers saved = InstallInterruptHandler();
  RemoveInterruptHandler(saved);
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(InterruptTest, AWritePastTheFileSizeLimitFailsInsteadOfKillingTheRun) {
  // With a file-size limit (ulimit -f) the kernel sends SIGXFSZ to a write that would
  // pass it; the write must fail with EFBIG, as on a full disk, so that the output is
  // refused with a diagnostic. Tried in a child, whose limit the test program does not
  // share.
  char pattern[] = "/tmp/kavrell-fsize-XXXXXX";
  const int fd = ::mkstemp(pattern);
  ASSERT_GE(fd, 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const CSavedInterruptHandlers saved = InstallInterruptHandler();
    const struct rlimit limit {16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const char bytes[32] = {};
    const bool first = ::write(fd, bytes, 16) == 16;
    errno = 0;
    const bool refused = ::write(fd, bytes, 16) == -1 && errno == EFBIG;
    RemoveInterruptHandler(saved);
    ::_exit(first && refused ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
  ::close(fd);
  ::unlink(pattern);
  EXPECT_FALSE(WIFSIGNALED(wstatus)) << "killed by signal " << WTERMSIG(wstatus);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);

  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &before), 0);
  const CSavedInterruptHandlers saved = InstallInterruptHandler();
  RemoveInterruptHandler(saved);
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

struct ChildResult {
  std::string output;
  int status = -1;
  int signal = 0;
};

// Runs body in a child process with the fault guard in force and stdout captured.
template <typename Body>
ChildResult RunGuarded(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    CFaultGuard guard;
    body();
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildResult result;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  return result;
}

// The bound is far beyond any stack (4 KiB a frame); the array keeps each frame large
// and the addition after the call keeps the recursion from becoming a loop.
int Recurse(int depth, int bound) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth >= bound) return 0;
  return Recurse(depth + 1, bound) + frame[0];
}

struct FaultCase {
  int signal;
  const char* text;
};

TEST(FaultGuardTest, SystemFaultsPrintTheirTextAndEndWithStatusThree) {
  const FaultCase cases[] = {
      {SIGSEGV, "Insufficient system memory\n"},
      {SIGBUS, "Insufficient system memory\n"},
      {SIGFPE, "Unexpected error\n"},
      {SIGILL, "Unexpected error\n"},
  };
  for (const auto& c : cases) {
    const ChildResult r = RunGuarded([&] { std::raise(c.signal); });
    EXPECT_EQ(r.signal, 0) << "signal " << c.signal;
    EXPECT_EQ(r.status, 3) << "signal " << c.signal;
    EXPECT_EQ(r.output, c.text) << "signal " << c.signal;
  }
}

TEST(FaultGuardTest, StackOverflowIsCaughtOnTheAlternateStack) {
  const ChildResult r = RunGuarded([] {
    volatile int bound = 1 << 30;  // unknown to the optimiser
    std::printf("%d", Recurse(0, bound));
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.output, "Insufficient system memory\n");
}

TEST(FaultGuardTest, LeavingTheGuardRestoresThePreviousHandler) {
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &before), 0);
  {
    CFaultGuard guard;
    struct sigaction during {};
    ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &during), 0);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
