#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
