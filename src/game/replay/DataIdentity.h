// The data identity: a hash of everything a game reads of its picture archives while it is
// played, from StartGame to the end of its replay. Two data folders with the same identity
// play every replay the same way; menu art, sounds and music that play never reads can
// change without changing it. The list of what counts is the table in DataIdentity.cpp.
#pragma once
#include <span>
#include <string>

class TPictureCollection;

namespace replay {

// The archive a picture of the identity comes from.
enum class PictureArchive { Menu, Game };  // Data/MData.dxg, Data/GData.dxg

// One picture play reads: its archive, its name, and whether its pixels decide hits.
struct IdentityPicture {
  PictureArchive Archive;
  const char* Name;
  bool Pixels;
};

// Every picture of the identity, in the order they are hashed.
std::span<const IdentityPicture> IdentityPictures();

// 16 lowercase hex digits: a 64-bit FNV-1a over each picture of the table as the collections
// hold it (name, size, pattern size, pattern count, and for the pixel-exact ones which pixels
// are solid). A picture missing from its collection is hashed as missing. Whether the
// collections are prepared for a display or not makes no difference.
std::string DataIdentity(const TPictureCollection& menu, const TPictureCollection& game);

// The identity of the data in gameDir (ending in '/', holding Data/), read as the game reads
// it; ReplayError with a one-line reason when a picture archive cannot be read.
std::string FolderDataIdentity(const std::string& gameDir);

}  // namespace replay
