// zarovel-play [--draw] GAME_DIR SCRIPT: runs the game headless under a script (see the README).
// zarovel-play --verify [--draw] FILE [GAME_DIR]: plays a replay again and checks its ending.
#include <algorithm>
#include <cstdio>
#include <string>
#include <exception>
#include <fstream>
#include <sstream>
#include <vector>

#include "Driver.h"
#include "Script.h"
#include "Verify.h"

#ifndef ZAROVEL_BUILT_DATA
#define ZAROVEL_BUILT_DATA "."
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool verify = !args.empty() && args[0] == "--verify";
  if (verify) args.erase(args.begin());
  // --draw: every frame writes its pixels, as the window's do; without it frames run
  // draw-free, unless a script takes screenshots.
  const bool draw = !args.empty() && args[0] == "--draw";
  if (draw) args.erase(args.begin());
  if (verify && (args.size() == 1 || args.size() == 2))
    return VerifyReplay(args[0], args.size() == 2 ? args[1] : ZAROVEL_BUILT_DATA, draw);
  if (verify || args.size() != 2) {
    std::fprintf(stderr,
                 "usage: zarovel-play [--draw] GAME_DIR SCRIPT\n"
                 "       zarovel-play --verify [--draw] FILE [GAME_DIR]\n");
    return 2;
  }
  const std::string& scriptFile = args[1];
  std::ifstream file(scriptFile);
  if (!file) {
    std::fprintf(stderr, "zarovel-play: cannot read %s\n", scriptFile.c_str());
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  try {
    const std::vector<Command> script = ParseScript(text.str());
    const bool screenshots =
        std::any_of(script.begin(), script.end(), [](const Command& c) { return c.Name == "screenshot"; });
    Driver driver(args[0], draw || screenshots);
    for (const Command& command : script) {
      if (!driver.Run(command)) {
        driver.Finish();
        std::printf("terminated\n");
        return 0;
      }
    }
    driver.Start();
  } catch (const ScriptError& error) {
    std::fprintf(stderr, "zarovel-play: %s: %s\n", scriptFile.c_str(), error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zarovel-play: %s\n", error.what());
    return 1;
  }
  return 0;
}
