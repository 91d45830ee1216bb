// The replays kept in fixtures/simulation-N: unchanged since they were recorded (their
// hashes), and those of this game's simulation version watch and verify as they did then.
// A change that makes one of them go another way raises the simulation version (README).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Application.h"
#include "engine/platform/VirtualKeys.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "game/Form1.h"
#include "game/replay/ReplayFile.h"
#include "game/replay/WatchReplay.h"
#include "state/Config.h"
#include "support/PlayFixture.h"
#include "support/PlayScript.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(ZAROVEL_SOURCE_DIR) / "tests/game/replay/fixtures";

// The files SHA256SUMS lists in a folder, once sha256sum has found them all unchanged.
std::vector<fs::path> CheckedFiles(const fs::path& folder) {
  const std::string check = "cd '" + folder.string() + "' && sha256sum --quiet --strict -c SHA256SUMS";
  EXPECT_EQ(std::system(check.c_str()), 0) << folder << ": a kept replay changed";
  std::vector<fs::path> files;
  std::ifstream sums(folder / "SHA256SUMS");
  std::string hash, name;
  while (sums >> hash >> name) files.push_back(folder / name);
  return files;
}

TEST(ReplayFixtures, KeptReplaysAreUnchangedAndThoseOfThisSimulationPlayAsRecorded) {
  const fs::path current = kFixtures / ("simulation-" + std::to_string(replay::kSimulationVersion));
  ASSERT_TRUE(fs::is_directory(current)) << current;
  for (const auto& entry : fs::directory_iterator(kFixtures))
    if (entry.path() != current) {
      EXPECT_FALSE(CheckedFiles(entry.path()).empty()) << entry.path();
    }

  TempFolder game;
  CopyBuiltGameData(game.Dir());
  const std::vector<fs::path> files = CheckedFiles(current);
  EXPECT_GE(files.size(), 4u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const replay::Replay recorded = replay::Read(file.string());
    ASSERT_TRUE(recorded.End.has_value());
    const PlayRun check = RunPlay("--verify '" + file.string() + "' '" + game.Dir() + "'");
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_NE(check.Output.find("matches the recording (" + std::to_string(recorded.End->Ticks) + " ticks)"),
              std::string::npos)
        << check.Output;

    // Watched in the window at 8x, it ends where it ended.
    platform::HeadlessPlatform screen;
    screen.OpenWindow("Zarovel", 800, 600);
    TApplication watching(screen);
    TForm1 watcher(watching, game.Dir(), 5);
    watcher.Replaying = true;
    watcher.Load();
    for (int i = 0; i < 3; ++i) {
      platform::Event right;
      right.Type = platform::EventType::KeyDown;
      right.Key = vk::Right;
      screen.Push(right);
    }
    WatchReplay(watcher, recorded);
    EXPECT_EQ(watcher.ReplayMark, "REPLAY  8x");
    EXPECT_EQ(DecodeScore(watcher.G.Score), recorded.End->Score);
    EXPECT_EQ(watcher.G.Level, recorded.End->Level);
  }
}

}  // namespace
