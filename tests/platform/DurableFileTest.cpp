#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  bool bOpens;
};

const PlantCase kPlantCases[] = {
    {"Nothing", [](auto&, auto&) {}, true},
    {"RegularFile", [](auto& name, auto&) { WriteWholeFile(name, "old\n"); }, true},
    {"SymlinkToAFile",
     [](auto& name, auto& other) {
       WriteWholeFile(other, "victim\n");
       std::filesystem::create_symlink(other, name);
     },
     false},
    {"DanglingSymlink",
     [](auto& name, auto& other) { std::filesystem::create_symlink(other, name); }, false},
    {"Fifo", [](auto& name, auto&) { ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); }, false},
    {"Directory", [](auto& name, auto&) { std::filesystem::create_directory(name); }, false},
};

class PlantedFileTest : public ::testing::TestWithParam<PlantCase> {};

TEST_P(PlantedFileTest, OnlyARegularFileOrNothingIsOpened) {
  TempDir dir;
  const auto name = dir.Path() / "App_20260101_000000.log";
  const auto other = dir.Path() / "elsewhere";
  GetParam().plant(name, other);
  const bool bOtherExisted = std::filesystem::exists(other);

  platform::DurableFile file;
  EXPECT_EQ(file.Open(name.string()), GetParam().bOpens);  // returns at once, also for a FIFO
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
