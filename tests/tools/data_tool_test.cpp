// The data tool's command line: a mistyped or misplaced option is refused with the usage
// before anything is written, never taken for the folder to build the data into.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/GameFixture.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int Exit = -1;
  std::string Out, Err;
};

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the tool in `dir` with the arguments (quoted as the shell wants them).
Outcome DataTool(const fs::path& dir, const std::string& arguments) {
  TempFolder outputs;
  const std::string command = "cd '" + dir.string() + "' && '" + std::string(ZAROVEL_DATA_TOOL) + "' " + arguments +
                              " >'" + outputs.Dir() + "out' 2>'" + outputs.Dir() + "err'";
  const int status = std::system(command.c_str());
  Outcome run;
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = Contents(outputs.Path() / "out");
  run.Err = Contents(outputs.Path() / "err");
  return run;
}

// Every path under dir with its contents.
std::vector<std::pair<std::string, std::string>> Tree(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    tree.emplace_back(entry.path().string(), entry.is_regular_file() ? Contents(entry.path()) : "");
  std::sort(tree.begin(), tree.end());
  return tree;
}

TEST(DataTool, AWrongOptionIsRefusedAndWritesNothing) {
  TempFolder work;
  fs::create_directories(work.Path() / "out" / "Data");
  std::ofstream(work.Path() / "out" / "Data" / "MData.dxg", std::ios::binary) << "the archive already there";
  const auto before = Tree(work.Path());
  const std::string assets = "'" + std::string(ZAROVEL_SOURCE_DIR) + "/assets'";
  const std::vector<std::string> wrong = {"--identify out", "--identity",   "--identity out out",   "--identity -x",
                                         "-x out",          "--icon -x out", assets + " --identity", "out --bogus"};
  for (const std::string& arguments : wrong) {
    const Outcome run = DataTool(work.Path(), arguments);
    EXPECT_EQ(run.Exit, 2) << arguments;
    EXPECT_EQ(run.Err.rfind("usage: zarovel-data ASSETS_DIR OUT_DIR\n", 0), 0u) << arguments << ": " << run.Err;
    EXPECT_EQ(run.Out, "") << arguments;
    EXPECT_EQ(Tree(work.Path()), before) << arguments;
  }

  const Outcome help = DataTool(work.Path(), "--help");
  EXPECT_EQ(help.Exit, 0);
  EXPECT_NE(help.Out.find("zarovel-data --identity GAME_DIR"), std::string::npos) << help.Out;

  // A folder without readable archives: one line saying why, and nothing written.
  const Outcome unreadable = DataTool(work.Path(), "--identity out");
  EXPECT_EQ(unreadable.Exit, 1);
  EXPECT_EQ(unreadable.Err.rfind("zarovel-data: cannot read the pictures out/Data/MData.dxg: ", 0), 0u)
      << unreadable.Err;
  EXPECT_EQ(std::count(unreadable.Err.begin(), unreadable.Err.end(), '\n'), 1) << unreadable.Err;
  EXPECT_EQ(Tree(work.Path()), before);
}

}  // namespace
