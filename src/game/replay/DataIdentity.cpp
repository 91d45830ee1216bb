// The data identity: the one table of the pictures play reads, and the hash over them.
#include "game/replay/DataIdentity.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iterator>
#include <string_view>
#include <utility>

#include "engine/PictureCollection.h"
#include "engine/TextCompare.h"
#include "game/replay/ReplayFile.h"

namespace replay {

namespace {

constexpr PictureArchive kMenu = PictureArchive::Menu, kGame = PictureArchive::Game;
// Whether a picture's pixels count, or only its name, size and patterns.
constexpr bool kPixels = true, kShape = false;

// What play reads of the picture archives, from StartGame until the recording ends (the
// level banners, pauses, the respawn wait, the "ExitGame?" question, game over and the
// finished game's picture included). For every picture: the name it is looked up by, and
// the size, pattern size and pattern count from which its sprites take their sizes, frame
// counts and cells: positions, hits and the state hash follow from them. Pixels
// count where a hit is decided pixel by pixel: TNiz and TBullet2 are PixelExact, and a
// pixel-exact hit test reads the solid pixels of both sprites, so the shots that meet the
// ground and the figure that TBullet2 hits count with them.
//
// Left out, and free to change: every sound and both tunes (play only plays them), the
// menus' pictures (FonMenu, the buttons, panels, help pages and the check box "Chk", whose
// sprite stays over play but is hidden there and left out of the state hash), and the seven
// weapon icons "PanelWeap1".."PanelWeap7" of the bottom panel: made at start-up, only drawn,
// left out of the state hash, and no shot reacts to meeting them. The question box of play
// answers the pointer from fixed rectangles, so no hot spot of play reads a picture.
constexpr IdentityPicture kPictures[] = {
    // The backgrounds play puts up from the menu archive: the play background under the
    // field and the frame of the "ExitGame?" question and of game over. Their sprites take
    // their size from the pattern size, and the state hash reads it.
    {kMenu, "FonGame", kShape},
    {kMenu, "Qtns", kShape},

    // The ground strip: hit pixel by pixel by every shot.
    {kGame, "Niz", kPixels},

    // The soldier: legs and upper body (their size places him on the ground and at the edges;
    // a paratrooper's shot hits them pixel by pixel), and his gun facing either way with each
    // of the seven weapons (the first one's width is the speed of his shots).
    {kGame, "PlayerR", kPixels},
    {kGame, "PlayerL", kPixels},
    {kGame, "VerhR", kPixels},
    {kGame, "VerhL", kPixels},
    {kGame, "WeaponR1", kShape},
    {kGame, "WeaponR2", kShape},
    {kGame, "WeaponR3", kShape},
    {kGame, "WeaponR4", kShape},
    {kGame, "WeaponR5", kShape},
    {kGame, "WeaponR6", kShape},
    {kGame, "WeaponR7", kShape},
    {kGame, "WeaponL1", kShape},
    {kGame, "WeaponL2", kShape},
    {kGame, "WeaponL3", kShape},
    {kGame, "WeaponL4", kShape},
    {kGame, "WeaponL5", kShape},
    {kGame, "WeaponL6", kShape},
    {kGame, "WeaponL7", kShape},

    // Every shot: the soldier's (and the Alt+R burst's rockets), the paratroopers' and the
    // aircraft's. Each meets the ground pixel by pixel; "Bullet2" is also a paratrooper's
    // shot, itself pixel-exact.
    {kGame, "Bullet1", kPixels},
    {kGame, "Granata", kPixels},
    {kGame, "RaketaR1", kPixels},
    {kGame, "RaketaL1", kPixels},
    {kGame, "RaketaR2", kPixels},
    {kGame, "RaketaL2", kPixels},
    {kGame, "Bullet2", kPixels},
    {kGame, "Bomba", kPixels},

    // The aircraft, by the side they enter from: their width decides where they enter and
    // leave, their size where shots hit them and where theirs leave the belly.
    {kGame, "ShtrR", kShape},
    {kGame, "ShtrL", kShape},
    {kGame, "BombR", kShape},
    {kGame, "BombL", kShape},
    {kGame, "TrR", kShape},
    {kGame, "TrL", kShape},
    {kGame, "VertR", kShape},
    {kGame, "VertL", kShape},
    {kGame, "ReaktR", kShape},
    {kGame, "ReaktL", kShape},
    {kGame, "DTrR", kShape},
    {kGame, "DTrL", kShape},

    // Paratroopers under the parachute and landed, by kind: their size decides where they
    // land, where they are hit and where they shoot from.
    {kGame, "EL", kShape},
    {kGame, "EL2", kShape},
    {kGame, "EL3", kShape},
    {kGame, "ER2", kShape},
    {kGame, "ER3", kShape},

    // Bonus crates falling and landed: their patterns are the kinds, their size where they
    // land and where the soldier picks them up.
    {kGame, "Objs", kShape},
    {kGame, "SObjs", kShape},

    // The bunker's two halves, whole and at each fifth of its strength: the lower half's size
    // is where enemy fire hits it, and the state hash reads both.
    {kGame, "BunkerN1", kShape},
    {kGame, "BunkerN2", kShape},
    {kGame, "BunkerN3", kShape},
    {kGame, "BunkerN4", kShape},
    {kGame, "BunkerN5", kShape},
    {kGame, "BunkerV1", kShape},
    {kGame, "BunkerV2", kShape},
    {kGame, "BunkerV3", kShape},
    {kGame, "BunkerV4", kShape},

    // Blood and explosions: their size places them, an explosion's is where it hurts the
    // soldier and kills paratroopers, and an explosion's pattern count is how long it lasts.
    {kGame, "Blood", kShape},
    {kGame, "Vzriv", kShape},
    {kGame, "VzrivSmall", kShape},

    // The head-up display and the death overlay: sprites on the field, sized by their
    // pictures (the state hash reads their sizes).
    {kGame, "ScrDie", kShape},
    {kGame, "Life", kShape},
    {kGame, "Polosa1", kShape},
    {kGame, "Polosa2", kShape},
};

// 64-bit FNV-1a over bytes; numbers go in as four bytes, least significant first, and texts
// as their length and then their bytes, so the hash is the same on every machine.
class Fnv {
 public:
  void Byte(uint8_t b) { hash_ = (hash_ ^ b) * 0x100000001B3ull; }
  void Int(int32_t value) {
    const auto bits = uint32_t(value);
    for (int shift = 0; shift < 32; shift += 8) Byte(uint8_t(bits >> shift));
  }
  void Text(std::string_view text) {
    Int(int32_t(text.size()));
    for (char c : text) Byte(uint8_t(c));
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

// The item FindItem returns for a name: equal but for case, the last one added winning; a
// nameless item is never found.
const TPictureCollectionItem* Lookup(const TPictureCollection& pictures, std::string_view name) {
  for (int i = pictures.Count() - 1; i >= 0; --i) {
    const TPictureCollectionItem& item = pictures.Items(i);
    if (!item.Name.empty() && SameText(item.Name, name)) return &item;
  }
  return nullptr;
}

void AddPicture(Fnv& fnv, const IdentityPicture& entry, const TPictureCollectionItem* item) {
  fnv.Byte(uint8_t(entry.Archive));
  fnv.Text(entry.Name);
  fnv.Byte(entry.Pixels ? 1 : 0);
  fnv.Byte(item != nullptr ? 1 : 0);
  if (item == nullptr) return;
  const TPicture& picture = item->Picture;
  fnv.Byte(picture.Empty() ? 0 : 1);
  fnv.Int(picture.Width());
  fnv.Int(picture.Height());
  fnv.Int(item->PatternWidth);
  fnv.Int(item->PatternHeight);
  fnv.Int(item->SkipWidth);
  fnv.Int(item->SkipHeight);
  // The pattern count play sees: that of the item prepared for the display, which an
  // archive read without one is not yet.
  TPictureCollectionItem prepared = *item;
  prepared.Prepare();
  fnv.Int(prepared.NumPatterns());
  if (!entry.Pixels || picture.Empty()) return;
  // A pixel-exact hit compares each pixel of a pattern with the colour key (whatever the
  // Transparent flag says): what counts is which pixels are solid, one byte each, row by row
  // over the whole picture, which holds every pattern.
  const Surface& pixels = picture.Graphic->Pixels;
  const uint32_t key = item->TransparentKey();
  for (int y = 0; y < pixels.Height; ++y) {
    const uint32_t* row = pixels.Row(y);
    for (int x = 0; x < pixels.Width; ++x) fnv.Byte(row[x] != key ? 1 : 0);
  }
}

// One line: a reason never carries the line breaks of a system message on.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

std::span<const IdentityPicture> IdentityPictures() { return kPictures; }

std::string DataIdentity(const TPictureCollection& menu, const TPictureCollection& game) {
  Fnv fnv;
  fnv.Text("Zarovel data identity 1");
  fnv.Int(int32_t(std::size(kPictures)));
  for (const IdentityPicture& entry : kPictures)
    AddPicture(fnv, entry, Lookup(entry.Archive == PictureArchive::Menu ? menu : game, entry.Name));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv.Value()));
  return hex;
}

std::string FolderDataIdentity(const std::string& gameDir) {
  TPictureCollection menu, game;
  for (auto [pictures, file] : {std::pair{&menu, "Data/MData.dxg"}, std::pair{&game, "Data/GData.dxg"}}) {
    try {
      pictures->LoadArchive(gameDir + file);
    } catch (const std::exception& error) {
      throw ReplayError(OneLine("cannot read the pictures " + gameDir + file + ": " + error.what()));
    }
  }
  return DataIdentity(menu, game);
}

}  // namespace replay
