/*
 * Puts a shell script named xdg-open ahead of the rest of PATH, lets the engine launch it, and
 * compares the arguments the script recorded with the path the engine holds. The script may still
 * be running when OpenInEditor returns, so EditorArguments polls for its output file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "LogEngineTestAccess.h"
#include "engine/LogEngine.h"
#include "tests/support/TempDir.h"

namespace {

// A stand-in editor first on PATH writes the number of its arguments and the first one.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_output = m_bin.Path() / "args.txt";
    const auto script = m_bin.Path() / "xdg-open";
    // The script writes to a .tmp file and renames it, so once the polled name exists its content
    // is complete.
    WriteWholeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + m_output.string() +
                               ".tmp' && mv '" + m_output.string() + ".tmp' '" +
                               m_output.string() + "'\n");
    ::chmod(script.c_str(), 0755);
    const char* szPath = std::getenv("PATH");
    m_strOldPath = szPath ? szPath : "";
    ::setenv("PATH", (m_bin.Path().string() + ":" + m_strOldPath).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", m_strOldPath.c_str(), 1); }

  std::string EditorArguments() {
    if (!WaitUntil([&] { return std::filesystem::exists(m_output); })) return "(editor not run)";
    return ReadWholeFile(m_output);
  }

  TempDir m_bin;
  std::filesystem::path m_output;
  std::string m_strOldPath;
};

TEST_F(EditorTest, PathWithBlanksQuotesAndSemicolonsIsOneHarmlessArgument) {
  TempDir dir;
  // If a shell ever parsed this path, it would split at the semicolon and create "pwned" in the
  // working directory.
  const auto logDir = dir.Path() / "my logs; touch pwned 'x' \"y\" $(id)";
  CLogEngine engine(4);
  ASSERT_TRUE(engine.OpenLogFile(L"App", platform::FromUtf8(logDir.string()).c_str()));
  EXPECT_TRUE(engine.OpenInEditor());
  const std::string strPath = platform::ToUtf8(CLogEngineTestAccess::FileLogPath(engine));
  EXPECT_EQ(EditorArguments(), "1\n" + strPath + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(EditorTest, BeforeAnyFileTheEditorGetsAnEmptyArgument) {
  CLogEngine engine(4);
  EXPECT_TRUE(engine.OpenInEditor());
  // One empty argument gives "1" and a blank line; no argument would give "0".
  EXPECT_EQ(EditorArguments(), "1\n\n");
}

}  // namespace
