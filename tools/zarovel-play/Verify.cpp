// The replay's game, run on the headless back end against the file's own checks.
#include "Verify.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "StateDump.h"
#include "engine/Application.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "game/Form1.h"
#include "game/replay/GameReplay.h"
#include "game/replay/Playable.h"
#include "game/replay/ReplayRun.h"

namespace {

// Reports to stderr, prefixed with the program and file name, and returns 2, the exit code for a
// file that cannot be played.
int Refuse(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "zarovel-play: %s: %s\n", file.c_str(), why.c_str());
  return 2;
}

}  // namespace

int VerifyReplay(const std::string& file, const std::string& gameDirArgument, bool draw) {
  std::string gameDir = gameDirArgument;
  // A trailing '/' lets file names be joined to the directory by plain concatenation; an empty
  // argument stays empty.
  if (!gameDir.empty() && gameDir.back() != '/') gameDir += '/';
  replay::Replay recorded;
  try {
    // A damaged file throws ReplayError here, which becomes exit code 2.
    recorded = replay::Read(file);
  } catch (const replay::ReplayError& error) {
    return Refuse(file, error.what());
  }
  // Without an ending there is no score, level or hash to check against.
  if (!recorded.End) return Refuse(file, "cut short: the recording stopped before the game ended");

  // The settings file the start-up reads and makes goes to a folder of its own: checking
  // writes nothing into the game's folder.
  namespace fs = std::filesystem;
  // The process id in the folder name keeps verifications running at the same time from sharing a
  // folder.
  const fs::path scratch = fs::temp_directory_path() / ("zarovel-verify-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  ReplayOutcome outcome;
  std::optional<std::string> refusal;
  uint64_t pixels = 0, glyphs = 0;
  {
    // The enclosing block destroys the platform, application and form before remove_all deletes
    // the scratch folder.
    platform::HeadlessPlatform platform;
    platform.OpenWindow("Zarovel", 800, 600);
    platform.SetUserDataFolder(scratch.string() + "/");
    TApplication application(platform);
    TForm1 form(application, gameDir, 1);
    form.ConfigInPlayersFolder = true;
    form.DXDraw1.SetDrawsPixels(draw);
    form.Load();
    // Compares the recording's header with the identity of the data just loaded; an empty result
    // means the replay can be played.
    refusal = replay::WhyUnplayable(recorded.Head, ReplayDataIdentity(form));
    if (!refusal) {
      TReplayRun run(form, recorded);
      run.Begin();
      // Step drives the game forward and returns false once the replay is done.
      while (run.Step()) {
      }
      outcome = run.Outcome();
      pixels = form.DXDraw1.BackSurface().PixelsWritten;
      glyphs = form.DXDraw1.SurfaceCanvas().GlyphsDrawn;
      // For finding where a game went another way: its state at the end, as a script's dump.
      if (const char* dump = std::getenv("ZAROVEL_VERIFY_DUMP")) WriteStateJson(dump, form, platform);
    }
  }
  // A failed cleanup is ignored, so it never changes the verdict.
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  if (refusal) return Refuse(file, *refusal + " (game data " + gameDir + ")");

  const replay::Ending& want = *recorded.End;
  const replay::Ending& got = outcome.Got;
  std::printf("score %u level %u hash %016" PRIx64 "\n", got.Score, unsigned(got.Level), got.StateHash);
  std::printf("drew %" PRIu64 " pixels and %" PRIu64 " glyphs\n", pixels, glyphs);
  // Turns a mark index into text, numbering ticks from 1; mark 0 reads as second 1, covering ticks
  // 1 through kTicksPerMark.
  const auto seconds = [](size_t mark) {
    const size_t first = mark * size_t(replay::kTicksPerMark) + 1;
    return "second " + std::to_string(mark + 1) + " (ticks " + std::to_string(first) + "-" +
           std::to_string(first + size_t(replay::kTicksPerMark) - 1) + ")";
  };
  // A mismatch at a checkpoint during play is reported before the final comparison, naming the
  // first mark that differed.
  if (outcome.FirstBadMark) {
    std::printf("diverges in %s\n", seconds(*outcome.FirstBadMark).c_str());
    return 1;
  }
  // Ticks are compared but not printed; the second named is the mark that holds the replayed
  // game's last tick.
  if (got.Score != want.Score || got.Level != want.Level || got.StateHash != want.StateHash || got.Ticks != want.Ticks) {
    std::printf("diverges in the last %s: the file ends with score %u level %u hash %016" PRIx64 "\n",
                seconds(got.Ticks / uint32_t(replay::kTicksPerMark)).c_str(), want.Score, unsigned(want.Level),
                want.StateHash);
    return 1;
  }
  std::printf("matches the recording (%u ticks)\n", got.Ticks);
  return 0;
}
