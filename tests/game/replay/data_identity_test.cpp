// The data identity changes with what play reads of the picture archives and with nothing
// else, and the built data, the data tool and Data/identity agree on it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "engine/ImageArchiveWriter.h"
#include "engine/PictureCollection.h"
#include "engine/SoundArchiveWriter.h"
#include "game/replay/DataIdentity.h"
#include "game/replay/ReplayFile.h"
#include "support/GameFixture.h"

namespace {

// The colour key of the small pictures: magenta reads the same as 0x00BBGGRR and 0x00RRGGBB.
constexpr uint32_t kKey = RGB(255, 0, 255);

TImageArchiveEntry Picture(const std::string& name, int width, int height, uint32_t colour, int patternWidth = 0,
                           int patternHeight = 0) {
  TImageArchiveEntry entry;
  entry.Name = name;
  entry.PatternWidth = patternWidth > 0 ? patternWidth : width;
  entry.PatternHeight = patternHeight > 0 ? patternHeight : height;
  entry.TransparentColor = kKey;
  entry.Pixels = Surface(width, height);
  std::fill(entry.Pixels->Pixels.begin(), entry.Pixels->Pixels.end(), colour);
  return entry;
}

// A small game's data: a menu picture play never shows, the two it does, the ground (hit
// pixel by pixel: its top rows are keyed out), the soldier's legs in four patterns, an
// explosion, and one sound.
struct DataSet {
  std::vector<TImageArchiveEntry> Menu = {Picture("FonMenu", 80, 60, RGB(10, 20, 40)),
                                          Picture("FonGame", 80, 60, RGB(90, 120, 160)),
                                          Picture("Qtns", 46, 28, RGB(70, 20, 90))};
  std::vector<TImageArchiveEntry> Game = {Ground(), Picture("PlayerR", 32, 6, RGB(0, 90, 0), 8, 6),
                                          Picture("Vzriv", 16, 8, RGB(250, 160, 0), 8, 8)};
  std::vector<TSoundArchiveEntry> Sounds = {{"Beep", false, 1, MakePcmWave(1, 22050, 8, {128, 200, 56, 128})}};

  static TImageArchiveEntry Ground() {
    TImageArchiveEntry niz = Picture("Niz", 40, 12, RGB(120, 90, 40));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 40; ++x) niz.Pixels->At(x, y) = kKey;
    return niz;
  }
  TImageArchiveEntry& Item(std::vector<TImageArchiveEntry>& archive, const std::string& name) {
    for (TImageArchiveEntry& entry : archive)
      if (entry.Name == name) return entry;
    throw std::logic_error("no " + name);
  }

  // Written into a fresh game folder, as the data tool lays it out.
  std::string Identity() const {
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "Data");
    std::filesystem::create_directories(folder.Path() / "Sound");
    SaveImageArchive(folder.Dir() + "Data/MData.dxg", Menu);
    SaveImageArchive(folder.Dir() + "Data/GData.dxg", Game);
    SaveSoundArchive(folder.Dir() + "Sound/GSnd.dxg", Sounds);
    return replay::FolderDataIdentity(folder.Dir());
  }
};

TEST(DataIdentity, WhatPlayDoesNotReadLeavesItAlone) {
  const std::string base = DataSet().Identity();
  ASSERT_EQ(base.size(), 16u);
  ASSERT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos) << base;
  EXPECT_EQ(DataSet().Identity(), base);

  DataSet menuArt;  // a new menu background, of another size
  menuArt.Item(menuArt.Menu, "FonMenu") = Picture("FonMenu", 100, 70, RGB(200, 0, 0));
  EXPECT_EQ(menuArt.Identity(), base);

  DataSet sound;
  sound.Sounds[0].Wave = MakePcmWave(1, 11025, 8, {128, 255, 0, 255, 128});
  EXPECT_EQ(sound.Identity(), base);

  DataSet recoloured;  // the same shapes in other colours: hits stay where they were
  recoloured.Item(recoloured.Game, "Niz").Pixels->At(5, 10) = RGB(1, 2, 3);
  recoloured.Item(recoloured.Game, "Vzriv").Pixels->At(3, 3) = kKey;
  EXPECT_EQ(recoloured.Identity(), base);
}

TEST(DataIdentity, WhatPlayReadsChangesIt) {
  const std::string base = DataSet().Identity();

  DataSet solidPixel;  // one keyed pixel of the ground made solid
  solidPixel.Item(solidPixel.Game, "Niz").Pixels->At(20, 3) = RGB(120, 90, 40);
  EXPECT_NE(solidPixel.Identity(), base);

  DataSet patterns;  // the legs in two wider patterns
  patterns.Item(patterns.Game, "PlayerR").PatternWidth = 16;
  EXPECT_NE(patterns.Identity(), base);

  DataSet background;  // the play background's size is its sprite's size
  background.Item(background.Menu, "FonGame") = Picture("FonGame", 80, 64, RGB(90, 120, 160));
  EXPECT_NE(background.Identity(), base);

  DataSet missing;  // a picture of play missing is hashed as such
  missing.Game.erase(missing.Game.begin() + 2);
  EXPECT_NE(missing.Identity(), base);
}

TEST(DataIdentity, ArchivesThatCannotBeReadAreAReplayError) {
  TempFolder empty;
  try {
    replay::FolderDataIdentity(empty.Dir());
    FAIL() << "no error";
  } catch (const replay::ReplayError& error) {
    const std::string reason = error.what();
    EXPECT_NE(reason.find("Data/MData.dxg"), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
  }
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DataIdentity, TheBuiltDataTheToolAndDataIdentityAgree) {
  const std::string dir = std::string(ZAROVEL_GAME_DATA) + "/";
  const std::string identity = replay::FolderDataIdentity(dir);
  EXPECT_EQ(Contents(dir + "Data/identity"), identity + "\n");

  FILE* pipe = popen(("'" + std::string(ZAROVEL_DATA_TOOL) + "' --identity '" + std::string(ZAROVEL_GAME_DATA) + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string printed;
  char buffer[64];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) printed.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(printed, identity + "\n");

  // The game holds its pictures prepared for the display: the same identity.
  TPictureCollection menu, game;
  menu.LoadArchive(dir + "Data/MData.dxg");
  game.LoadArchive(dir + "Data/GData.dxg");
  menu.PrepareAll();
  game.PrepareAll();
  EXPECT_EQ(replay::DataIdentity(menu, game), identity);

  // Every picture of the table is in the built data, and every picture of play's archive is
  // in the table but the weapon icons of the bottom panel.
  std::set<std::string> inTable;
  for (const replay::IdentityPicture& entry : replay::IdentityPictures()) {
    EXPECT_NE((entry.Archive == replay::PictureArchive::Menu ? menu : game).Find(entry.Name), nullptr) << entry.Name;
    if (entry.Archive == replay::PictureArchive::Game) inTable.insert(entry.Name);
  }
  for (int i = 0; i < game.Count(); ++i) {
    const std::string& name = game.Items(i).Name;
    if (name.rfind("PanelWeap", 0) != 0) {
      EXPECT_TRUE(inTable.count(name)) << name << " is not in the identity's table";
    }
  }
}

}  // namespace
