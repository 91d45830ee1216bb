// zarovel-data ASSETS_DIR OUT_DIR: writes Data/MData.dxg, Data/GData.dxg, Sound/GSnd.dxg,
// Sound/1.xm and Sound/2.xm under OUT_DIR, and beside the archives Data/identity: their
// data identity (game/replay/DataIdentity.h), 16 hex digits and a newline.
// zarovel-data --icon SVG OUT_DIR: writes the desktop icon drawn in SVG under OUT_DIR as an
// icon theme lays it out, hicolor/<N>x<N>/apps/org.zarovel.Zarovel.png for N = 16, 22, 24,
// 32, 48, 64, 128 and 256, and the drawing itself as hicolor/scalable/apps/org.zarovel.Zarovel.svg.
// zarovel-data --identity GAME_DIR: prints the data identity of the picture archives in
// GAME_DIR/Data in one line.
// The same sources always give the same bytes. An option comes first; any other argument
// starting with '-' is refused with the usage (exit 2), never taken for a folder to write in.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "DataBuild.h"
#include "IconRender.h"
#include "game/replay/DataIdentity.h"

namespace {

constexpr const char* kUsage =
    "usage: zarovel-data ASSETS_DIR OUT_DIR\n"
    "       zarovel-data --icon SVG OUT_DIR\n"
    "       zarovel-data --identity GAME_DIR\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The folder as the game names its own: ending in '/'.
std::string AsGameDir(std::string dir) {
  if (dir.back() != '/') dir += '/';
  return dir;
}

// Data/identity beside the archives just built, as the game reads them back.
void WriteIdentity(const std::filesystem::path& out) {
  const std::string identity = replay::FolderDataIdentity(AsGameDir(out.string()));
  const std::filesystem::path file = out / "Data" / "identity";
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << identity << '\n';
  stream.close();
  if (!stream) throw AssetError("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::string_view mode = args.empty() ? std::string_view() : args[0];
  if (mode == "--help" && args.size() == 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool icon = mode == "--icon", identity = mode == "--identity";
  if (args.size() != (icon ? 3u : 2u)) return Usage();
  for (size_t i = icon || identity ? 1 : 0; i < args.size(); ++i)
    if (args[i].empty() || args[i].front() == '-') return Usage();
  try {
    if (icon) {
      BuildIcons(std::string(args[1]), std::string(args[2]));
      return 0;
    }
    if (identity) {
      std::printf("%s\n", replay::FolderDataIdentity(AsGameDir(std::string(args[1]))).c_str());
      return 0;
    }
    const std::filesystem::path assets = args[0], out = args[1];
    std::filesystem::create_directories(out / "Data");
    std::filesystem::create_directories(out / "Sound");
    BuildImages(assets, out);
    BuildSounds(assets, out);
    BuildMusic(assets, out);
    WriteIdentity(out);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zarovel-data: %s\n", error.what());
    return 1;
  }
  return 0;
}
