#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/DurableFile.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

// What may already be at a log file's name when the engine opens it. Log names are predictable,
// so anything but a regular file (or nothing) was put there by someone else and is refused.
struct PlantCase {
  const char* szName;
  std::function<void(const std::filesystem::path& name, const std::filesystem::path& other)> plant;
  int nError;  // 0: the file opens; otherwise errno after the refusal
};

const PlantCase kPlantCases[] = {
    {"Nothing", [](auto&, auto&) {}, 0},
    {"RegularFile", [](auto& name, auto&) { WriteWholeFile(name, "old\n"); }, 0},
    {"SymlinkToAFile",
     [](auto& name, auto& other) {
       WriteWholeFile(other, "victim\n");
       std::filesystem::create_symlink(other, name);
     },
     ELOOP},
    {"DanglingSymlink",
     [](auto& name, auto& other) { std::filesystem::create_symlink(other, name); }, ELOOP},
    {"Fifo", [](auto& name, auto&) { ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); }, ENXIO},
    {"Directory", [](auto& name, auto&) { std::filesystem::create_directory(name); }, EISDIR},
};

class PlantedFileTest : public ::testing::TestWithParam<PlantCase> {};

TEST_P(PlantedFileTest, OnlyARegularFileOrNothingIsOpened) {
  TempDir dir;
  const auto name = dir.Path() / "App_20260101_000000.log";
  const auto other = dir.Path() / "elsewhere";
  GetParam().plant(name, other);
  const bool bOtherExisted = std::filesystem::exists(other);

  platform::DurableFile file;
  errno = 0;
  EXPECT_EQ(file.Open(name.string()), GetParam().nError == 0);  // at once, also for a FIFO
  if (GetParam().nError != 0) {
    EXPECT_EQ(errno, GetParam().nError) << "the reason a failed open reports";
  }
  if (file.IsOpen()) {
    EXPECT_TRUE(file.Append("line\n", 5));
    EXPECT_EQ(std::filesystem::status(name).type(), std::filesystem::file_type::regular);
  }
  // Whatever a link pointed at is neither written nor created.
  EXPECT_EQ(std::filesystem::exists(other), bOtherExisted);
  if (bOtherExisted) {
    EXPECT_EQ(ReadWholeFile(other), "victim\n");
  }
}

INSTANTIATE_TEST_SUITE_P(AtTheName, PlantedFileTest, ::testing::ValuesIn(kPlantCases), CaseName());

// The first write takes this many bytes; every later one finds the disk full.
std::atomic<long> g_nFirstWrite{0};

long FirstPartThenDiskFull(int fd, const void* pData, std::size_t nSize) {
  const long nPart = g_nFirstWrite.exchange(0);
  if (nPart > 0) return ::write(fd, pData, std::min<std::size_t>(nSize, nPart));
  errno = ENOSPC;
  return -1;
}

// A rotation that copies the file and truncates it (logrotate's copytruncate) shortens it under
// its holder; a torn line is then cut from where the file really ends.
TEST(DurableFile, TornLineAfterAnOutsideTruncationIsCutFromTheRealEnd) {
  TempDir dir;
  const auto path = dir.Path() / "App_20260101_000000.log";
  platform::DurableFile file;
  ASSERT_TRUE(file.Open(path.string()));
  ASSERT_TRUE(file.Append("old line 1\nold line 2\n", 22));
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);

  const std::size_t nEnds[] = {6, 12};
  g_nFirstWrite = 8;  // the first line and two bytes of the second
  platform::SetWriteFunctionForTesting(FirstPartThenDiskFull);
  EXPECT_FALSE(file.Append("new 1\nnew 2\n", 12, nEnds));
  EXPECT_EQ(errno, ENOSPC);
  platform::SetWriteFunctionForTesting(nullptr);
  EXPECT_EQ(ReadWholeFile(path), "new 1\n");
  ASSERT_TRUE(file.Append("new 3\n", 6));
  EXPECT_EQ(ReadWholeFile(path), "new 1\nnew 3\n");
}

}  // namespace
