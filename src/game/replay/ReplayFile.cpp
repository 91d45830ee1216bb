// Writing and reading replay files: little-endian fields, zlib-packed chunks, CRC-32 checks.
#include "game/replay/ReplayFile.h"

#include <zlib.h>

#include <boost/pfr.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace replay {
namespace {

// The eight bytes every replay file begins with; Parse rejects any other start as "not a Zarovel
// replay".
constexpr char kMagic[8] = {'Z', 'R', 'E', 'P', 'L', 'A', 'Y', '\x1a'};
// Bounds both the raw and the packed size a chunk claims, so a damaged length cannot make Parse
// allocate more than 1 MiB for one chunk.
constexpr size_t kMaxChunk = 1 << 20;  // far above a second of any game; a bigger one is damage
// Open refuses a larger control map and Parse rejects one, so every map that is written can be
// read back.
constexpr size_t kMaxControlMap = 1 << 16;

// zlib's CRC-32, continued from crc. Starting from 0 gives a fresh CRC, and passing an earlier
// result extends it over more bytes, as Writer::Put and FileCrc do.
uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0) {
  return uint32_t(crc32(crc, data, uInt(size)));
}

class Out {
 public:
  void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
  void U16(uint32_t v) { Le(v, 2); }
  void U32(uint32_t v) { Le(v, 4); }
  void U64(uint64_t v) { Le(v, 8); }
  // Writes one length byte, then at most 255 bytes. A 300-byte text is written as 255 followed by
  // its first 255 bytes.
  void Text(const std::string& text) {
    U8(uint32_t(std::min<size_t>(text.size(), 255)));
    bytes.insert(bytes.end(), text.begin(), text.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(text.size()), 255));
  }
  void Bytes(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  std::vector<uint8_t> bytes;

 private:
  // Least significant byte first: U16(0x1234) appends 0x34, then 0x12.
  void Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
};

// A bounds-checked reader over bytes it does not own. Every read calls Need first, which throws
// ReplayError naming `what` when fewer bytes remain.
class In {
 public:
  In(const uint8_t* data, size_t size, const char* what) : data_(data), size_(size), what_(what) {}
  uint8_t U8() { return uint8_t(Le(1)); }
  uint16_t U16() { return uint16_t(Le(2)); }
  uint32_t U32() { return uint32_t(Le(4)); }
  uint64_t U64() { return Le(8); }
  std::string Text() {
    const size_t n = U8();
    Need(n);
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
  }
  std::vector<uint8_t> Bytes(size_t n) {
    Need(n);
    std::vector<uint8_t> data(data_ + at_, data_ + at_ + n);
    at_ += n;
    return data;
  }
  // The next n bytes, read by a reader of their own.
  In Part(size_t n, const char* what) {
    // The outer reader skips all n bytes whatever the part goes on to read. GetStart relies on
    // this to step over each block.
    Need(n);
    In part(data_ + at_, n, what);
    at_ += n;
    return part;
  }
  size_t Left() const { return size_ - at_; }
  size_t At() const { return at_; }
  const uint8_t* Here() const { return data_ + at_; }
  void Skip(size_t n) {
    Need(n);
    at_ += n;
  }

 private:
  void Need(size_t n) const {
    if (size_ - at_ < n) throw ReplayError(std::string("damaged replay: ") + what_ + " ends early");
  }
  uint64_t Le(int n) {
    Need(size_t(n));
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(data_[at_ + size_t(i)]) << (8 * i);
    at_ += size_t(n);
    return v;
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  const char* what_;
};

// 15 bytes in all. Each stick value is stored as its low byte, and GetPoll turns it back into an
// int8_t, so -1 goes out as 0xFF and comes back as -1.
void PutPoll(Out& out, const TPolledInput& poll) {
  out.U64(poll.Devices);
  out.U8(poll.PadConnected);
  out.U32(poll.PadButtons);
  out.U8(uint8_t(poll.StickX));
  out.U8(uint8_t(poll.StickY));
}

TPolledInput GetPoll(In& in) {
  TPolledInput poll;
  poll.Devices = in.U64();
  poll.PadConnected = in.U8() != 0;
  poll.PadButtons = in.U32();
  poll.StickX = int8_t(in.U8());
  poll.StickY = int8_t(in.U8());
  return poll;
}

// The fields of the start's parts, written by their types: integers and enumerations as
// their own width, texts as texts, arrays element by element, and an array of optional
// values as the count of those present and each with its index.
template <typename T>
struct IsArray : std::false_type {};
template <typename T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <typename T>
struct IsOptionalArray : std::false_type {};
template <typename T, size_t N>
struct IsOptionalArray<std::array<std::optional<T>, N>> : std::true_type {};

template <typename T>
void PutField(Out& out, const T& value) {
  // Chosen at compile time from the field's type. bool is an integral type of size 1, so it is
  // written as one byte. An optional array with items at indices 1 and 3 out of 4 writes U16 2,
  // U16 1, the item, U16 3, the item.
  if constexpr (std::is_same_v<T, std::string>) {
    out.Text(value);
  } else if constexpr (IsOptionalArray<T>::value) {
    static_assert(std::tuple_size_v<T> <= 65535);
    uint32_t present = 0;
    for (const auto& item : value) present += item.has_value();
    out.U16(present);
    for (size_t i = 0; i < value.size(); ++i) {
      if (!value[i]) continue;
      out.U16(uint32_t(i));
      PutField(out, *value[i]);
    }
  } else if constexpr (IsArray<T>::value) {
    for (const auto& item : value) PutField(out, item);
  } else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a remembered field of a type the replay cannot write");
    if constexpr (sizeof(T) == 1) out.U8(uint32_t(value));
    if constexpr (sizeof(T) == 2) out.U16(uint32_t(value));
    if constexpr (sizeof(T) == 4) out.U32(uint32_t(value));
    if constexpr (sizeof(T) == 8) out.U64(uint64_t(value));
  }
}

template <typename T>
void GetField(In& in, T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    value = in.Text();
  } else if constexpr (IsOptionalArray<T>::value) {
    // The array is emptied first, so indices the file does not name stay empty. If an index
    // repeats, emplace replaces the item and the later one wins.
    value = T{};
    const uint16_t present = in.U16();
    for (uint16_t n = 0; n < present; ++n) {
      const uint16_t i = in.U16();
      if (i >= value.size()) throw ReplayError("damaged replay: the start names an item past its end");
      GetField(in, value[i].emplace());
    }
  } else if constexpr (IsArray<T>::value) {
    for (auto& item : value) GetField(in, item);
  } else if constexpr (std::is_same_v<T, bool>) {
    value = in.U8() != 0;
  } else {
    using Raw = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
    using Bits = std::make_unsigned_t<Raw>;
    // The bytes are read as unsigned bits and converted through the signed or enum type. A 4-byte
    // field written from -1 as 0xFFFFFFFF reads back as -1.
    if constexpr (sizeof(T) == 1) value = T(Raw(Bits(in.U8())));
    if constexpr (sizeof(T) == 2) value = T(Raw(Bits(in.U16())));
    if constexpr (sizeof(T) == 4) value = T(Raw(Bits(in.U32())));
    if constexpr (sizeof(T) == 8) value = T(Raw(Bits(in.U64())));
  }
}

// Each part of the start as a block: its length, then its fields. Every part is far below
// 64 KiB (texts are cut at 255 bytes, and the largest array is the 256 keys' modifiers).
void PutStart(Out& out, const Start& start) {
  // boost::pfr visits Start's parts, and each part's fields, in declaration order. GetStart must
  // walk them in the same order. Each block is preceded by its length as a U16.
  boost::pfr::for_each_field(start, [&out](const auto& part) {
    Out block;
    boost::pfr::for_each_field(part, [&block](const auto& field) { PutField(block, field); });
    out.U16(uint32_t(block.bytes.size()));
    out.Bytes(block.bytes);
  });
}

// A block that ends before a part's last fields leaves them at their defaults (the file was
// made before the part had them); one longer than its part's fields is not ours to read.
Start GetStart(In& in) {
  Start start;
  boost::pfr::for_each_field(start, [&in](auto& part) {
    In block = in.Part(in.U16(), "the start");
    boost::pfr::for_each_field(part, [&block](auto& field) {
      // Fields are read only while the block has bytes left, so a block from a shorter, older part
      // leaves its last fields at their defaults. A field cut partway still throws through Need.
      if (block.Left() > 0) GetField(block, field);
    });
    if (block.Left() != 0) throw ReplayError("damaged replay: a part of the start is longer than its fields");
  });
  return start;
}

// The start as format 1 laid it out.
Start GetFormat1Start(In& in) {
  Start s;
  GameMemory& g = s.Game;
  s.Random.State = in.U64();
  s.Random.Increment = in.U64();
  g.FrameCounter = in.U8();
  s.Input.States = in.U64();
  s.Input.Previous = in.U64();
  // One byte of flags, one bit for each field. For example, 0x41 sets MouseFire and PlayerDown and
  // clears the rest.
  const uint8_t flags = in.U8();
  g.MouseFire = flags & 1, g.MouseSwitch = flags & 2, g.WalkRightRequest = flags & 4;
  g.WalkLeftRequest = flags & 8, s.Timer2.Enabled = flags & 16, s.Timer3.Enabled = flags & 32;
  g.PlayerDown = flags & 64;
  g.Selection = in.U8();
  g.MenuSelection = in.U8();
  g.CreditsKeySum = int32_t(in.U32());
  g.PressScreen[0] = in.Text();
  g.PressScreen[1] = in.Text();
  const uint32_t hovered = in.U32();
  // Bit i of the word becomes flag i.
  for (size_t i = 0; i < g.MouseOverFlags.size(); ++i) g.MouseOverFlags[i] = (hovered >> i) & 1;
  g.RequireHover = in.U8() != 0;
  g.PadConnected = in.U8() != 0;
  g.PadButtons = in.U32();
  g.PadStickX = int8_t(in.U8());
  g.PadStickY = int8_t(in.U8());
  for (int& key : g.PadKeys) key = in.U8();
  g.PadStickKeyX = in.U8();
  g.PadStickKeyY = in.U8();
  const uint8_t window = in.U8();
  s.Window.Active = window & 1, s.Window.LeftPressed = window & 2;
  // A count, then that many pairs of a one-byte key and its four-byte modifiers.
  const uint16_t held = in.U16();
  for (uint16_t i = 0; i < held; ++i) {
    const uint8_t key = in.U8();
    s.Window.PressShift[key] = in.U32();
  }
  return s;
}

void Tag(Out& out, RecordTag tag) { out.U8(uint32_t(tag)); }
void Tag(Out& out, BlockTag tag) { out.U8(uint32_t(tag)); }

// lastPoll is the writer's own and carries over between records and chunks. A frame whose reading
// has not changed costs one byte; a changed one costs the tag plus 15 bytes. An event takes 21
// bytes after its tag. A Settle record without a Start writes the default Start.
void PutRecord(Out& out, const Record& r, TPolledInput& lastPoll) {
  switch (r.What) {
    case Record::Kind::Frame:
      if (r.Poll == lastPoll) {
        Tag(out, RecordTag::Frame);
      } else {
        Tag(out, RecordTag::FrameWithReading);
        PutPoll(out, r.Poll);
        lastPoll = r.Poll;
      }
      break;
    case Record::Kind::Timer2: Tag(out, RecordTag::Timer2); break;
    case Record::Kind::Timer3: Tag(out, RecordTag::Timer3); break;
    case Record::Kind::Event: {
      const platform::Event& e = r.Input;
      Tag(out, RecordTag::Event);
      out.U8(uint32_t(e.Type));
      out.U16(uint32_t(e.Key));
      out.U8(e.Char);
      out.U8(uint32_t(e.Button));
      out.U16(uint32_t(e.X));
      out.U16(uint32_t(e.Y));
      out.U32(uint32_t(e.WheelDelta));
      out.U32(e.Shift);
      out.U16(uint32_t(r.CursorX));
      out.U16(uint32_t(r.CursorY));
      break;
    }
    case Record::Kind::Mark:
      Tag(out, RecordTag::Mark);
      out.U64(r.StateHash);
      break;
    case Record::Kind::Settle:
      Tag(out, RecordTag::Settle);
      PutStart(out, r.Settled ? *r.Settled : Start{});
      break;
  }
}

// lastPoll must follow the same sequence as the writer's. Parse keeps one across the whole file,
// so a bare Frame tag repeats the last reading even when that came from an earlier chunk.
void GetRecords(In& in, uint16_t format, std::vector<Record>& records, TPolledInput& lastPoll) {
  while (in.Left() > 0) {
    Record r;
    switch (RecordTag(in.U8())) {
      case RecordTag::Frame:
        r.What = Record::Kind::Frame;
        r.Poll = lastPoll;
        break;
      case RecordTag::FrameWithReading:
        r.What = Record::Kind::Frame;
        r.Poll = lastPoll = GetPoll(in);
        break;
      case RecordTag::Timer2: r.What = Record::Kind::Timer2; break;
      case RecordTag::Timer3: r.What = Record::Kind::Timer3; break;
      case RecordTag::Event: {
        r.What = Record::Kind::Event;
        platform::Event& e = r.Input;
        const uint8_t type = in.U8();
        // The type and the button are checked against the highest value of their enumerations, so
        // no value outside them is ever converted.
        if (type > uint8_t(platform::EventType::Maximize)) throw ReplayError("damaged replay: an unknown event");
        e.Type = platform::EventType(type);
        e.Key = in.U16();
        e.Char = in.U8();
        const uint8_t button = in.U8();
        if (button > uint8_t(platform::MouseButton::Middle)) throw ReplayError("damaged replay: an unknown mouse button");
        e.Button = platform::MouseButton(button);
        e.X = int16_t(in.U16());
        e.Y = int16_t(in.U16());
        e.WheelDelta = int32_t(in.U32());
        e.Shift = in.U32();
        r.CursorX = int16_t(in.U16());
        r.CursorY = int16_t(in.U16());
        break;
      }
      case RecordTag::Mark:
        r.What = Record::Kind::Mark;
        r.StateHash = in.U64();
        break;
      case RecordTag::Settle:
        r.What = Record::Kind::Settle;
        // A format 1 file stores the Settle start in the old fixed layout.
        r.Settled = std::make_shared<const Start>(format == 1 ? GetFormat1Start(in) : GetStart(in));
        break;
      default: throw ReplayError("damaged replay: an unknown record");
    }
    records.push_back(r);
  }
}

}  // namespace

// A file that was never finished is closed without an ending. Parse then reads it as cut short and
// keeps the records up to its last whole chunk.
Writer::~Writer() {
  if (file_ != nullptr) std::fclose(file_);  // unfinished: left cut short
}

bool Writer::Open(const std::string& path, const Header& header) {
  if (header.ControlMap.size() > kMaxControlMap) return false;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  // The header's bytes are built separately so that their size can be written before them and
  // their CRC after them. The layout is: magic, U16 format, U32 size, header, U32 CRC.
  Out head;
  head.Text(header.GameVersion);
  head.Text(header.DataIdentity);
  head.Text(header.Language);
  head.U32(uint32_t(header.ControlMap.size()));
  head.Bytes(header.ControlMap);
  head.U16(header.SimulationVersion);
  head.U64(uint64_t(header.StartedAt));
  PutStart(head, header.Begin);
  Out out;
  out.bytes.assign(std::begin(kMagic), std::end(kMagic));
  out.U16(kFormatVersion);
  out.U32(uint32_t(head.bytes.size()));
  out.bytes.insert(out.bytes.end(), head.bytes.begin(), head.bytes.end());
  out.U32(Crc(head.bytes.data(), head.bytes.size()));
  // Put also folds these bytes into crc_, which Finish writes as the file's closing check.
  Put(out.bytes);
  return Ok();
}

// Records wait in pending_ until a mark, so each chunk holds the records from one mark up to and
// including the next. A crash loses only the records since the last mark.
void Writer::Add(const Record& record) {
  if (!Ok()) return;
  Out out;
  PutRecord(out, record, lastPoll_);
  pending_.insert(pending_.end(), out.bytes.begin(), out.bytes.end());
  if (record.What == Record::Kind::Mark) Flush();
}

void Writer::Flush() {
  if (!Ok() || pending_.empty()) return;
  // compressBound gives the largest size compress2 can need. compress2 then sets packedSize to the
  // size it actually used.
  uLongf packedSize = compressBound(uLong(pending_.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, pending_.data(), uLong(pending_.size()), Z_BEST_COMPRESSION) != Z_OK) {
    Fail();
    return;
  }
  packed.resize(packedSize);
  // Chunk layout: tag, U32 raw size, U32 packed size, the packed bytes, and the CRC-32 of the
  // packed bytes only.
  Out out;
  Tag(out, BlockTag::Chunk);
  out.U32(uint32_t(pending_.size()));
  out.U32(uint32_t(packed.size()));
  out.bytes.insert(out.bytes.end(), packed.begin(), packed.end());
  out.U32(Crc(packed.data(), packed.size()));
  pending_.clear();
  Put(out.bytes);
  // Flushing after every chunk hands each one to the system as soon as it is written. A failed
  // flush closes the file through Fail.
  if (Ok() && std::fflush(file_) != 0) Fail();
}

void Writer::Finish(const Ending& ending) {
  Flush();
  if (!Ok()) return;
  Out out;
  // Ending layout: tag, U32 score, U16 level, U64 state hash, U32 ticks, and then the CRC of every
  // byte before it. crc_ holds that CRC because every byte written went through Put. Together
  // these are the 23 bytes Parse calls kEndingSize.
  Tag(out, BlockTag::Ending);
  out.U32(ending.Score);
  out.U16(ending.Level);
  out.U64(ending.StateHash);
  out.U32(ending.Ticks);
  Put(out.bytes);
  Out check;
  check.U32(crc_);
  Put(check.bytes);
  if (Ok() && std::fclose(file_) != 0) {
    file_ = nullptr;
    return;
  }
  // file_ is cleared so that the destructor does not close the file again.
  file_ = nullptr;
}

void Writer::Put(const std::vector<uint8_t>& bytes) {
  if (!Ok()) return;
  // A short write closes the file through Fail. crc_ is extended only over bytes that were fully
  // written.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    Fail();
    return;
  }
  crc_ = Crc(bytes.data(), bytes.size(), crc_);
}

void Writer::Fail() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

Replay Parse(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < sizeof kMagic || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
    throw ReplayError("not a Zarovel replay");
  In in(bytes.data(), bytes.size(), "the header");
  in.Skip(sizeof kMagic);
  Replay replay;
  // Only formats 1 up to kFormatVersion are read. A higher one is reported as coming from a newer
  // game, and 0 as damage.
  replay.Head.FormatVersion = in.U16();
  if (replay.Head.FormatVersion > kFormatVersion)
    throw ReplayError("made by a newer Zarovel (replay format " + std::to_string(replay.Head.FormatVersion) + ")");
  if (replay.Head.FormatVersion == 0) throw ReplayError("damaged replay: format version 0");
  const uint32_t headSize = in.U32();
  if (headSize > in.Left()) throw ReplayError("damaged replay: the header ends early");
  // This reader is limited to headSize, so the header's fields cannot run into the chunks. The
  // header's CRC is checked before any of its fields is read.
  In head(in.Here(), headSize, "the header");
  const uint32_t headCrc = Crc(in.Here(), headSize);
  in.Skip(headSize);
  if (in.U32() != headCrc) throw ReplayError("damaged replay: the header fails its check");
  Header& h = replay.Head;
  h.GameVersion = head.Text();
  // Format 1 stores the data's CRCs where later formats store the identity, language and control
  // map. Its simulation is taken as version 1.
  if (h.FormatVersion == 1) {
    for (uint32_t& crc : h.DataCrcs) crc = head.U32();
    h.SimulationVersion = 1;
  } else {
    h.DataIdentity = head.Text();
    h.Language = head.Text();
    const uint32_t mapSize = head.U32();
    if (mapSize > kMaxControlMap) throw ReplayError("damaged replay: a control map too large");
    h.ControlMap = head.Bytes(mapSize);
    h.SimulationVersion = head.U16();
  }
  h.StartedAt = int64_t(head.U64());
  h.Begin = h.FormatVersion == 1 ? GetFormat1Start(head) : GetStart(head);
  if (head.Left() != 0) throw ReplayError("damaged replay: the header is longer than its fields");

  // A finished file ends with its ending and the CRC-32 of all before it: checked first,
  // so that any changed byte anywhere is damage, never mistaken for a file cut short.
  constexpr size_t kEndingSize = 1 + 4 + 2 + 8 + 4 + 4;
  // A file counts as finished when the byte 23 bytes before its end is the Ending tag. A 1000-byte
  // file is finished if byte 977 is that tag, and its last 4 bytes must then equal the CRC of the
  // first 996.
  const bool finished =
      bytes.size() >= in.At() + kEndingSize && bytes[bytes.size() - kEndingSize] == uint8_t(BlockTag::Ending);
  if (finished) {
    In tail(bytes.data() + bytes.size() - 4, 4, "the ending");
    if (tail.U32() != Crc(bytes.data(), bytes.size() - 4)) throw ReplayError("damaged replay: the file fails its check");
  }
  // In a finished file a chunk that does not arrive whole is damage; otherwise it is where
  // a crash cut the file.
  const auto cut = [finished, &replay]() -> Replay {
    if (finished) throw ReplayError("damaged replay: a chunk runs past the ending");
    return replay;
  };
  TPolledInput lastPoll;
  while (in.Left() > 0) {
    const BlockTag kind = BlockTag(in.U8());
    if (kind == BlockTag::Chunk) {
      // A chunk header or body that stops short is treated as the place where the file was cut.
      if (in.Left() < 8) return cut();
      const uint32_t rawSize = in.U32(), packedSize = in.U32();
      if (rawSize > kMaxChunk || packedSize > kMaxChunk) throw ReplayError("damaged replay: a chunk too large");
      if (in.Left() < size_t(packedSize) + 4) return cut();
      const uint8_t* packed = in.Here();
      in.Skip(packedSize);
      if (in.U32() != Crc(packed, packedSize)) throw ReplayError("damaged replay: a chunk fails its check");
      std::vector<uint8_t> raw(rawSize);
      // A chunk that unpacks to any size other than the one it claims is rejected.
      uLongf unpacked = rawSize;
      if (uncompress(raw.data(), &unpacked, packed, packedSize) != Z_OK || unpacked != rawSize)
        throw ReplayError("damaged replay: a chunk does not unpack");
      In records(raw.data(), raw.size(), "a chunk");
      GetRecords(records, h.FormatVersion, replay.Records, lastPoll);
    } else if (kind == BlockTag::Ending) {
      // The tag has already been read, so the rest of the ending is 4+2+8+4 bytes of fields plus
      // the 4-byte CRC: 22 bytes.
      if (in.Left() < kEndingSize - 1) return cut();  // cut inside the ending
      Ending end;
      end.Score = in.U32();
      end.Level = in.U16();
      end.StateHash = in.U64();
      end.Ticks = in.U32();
      // This is the same CRC the writer built in crc_: every byte of the file up to the last field
      // of the ending.
      const uint32_t expected = Crc(bytes.data(), in.At());
      if (in.U32() != expected) throw ReplayError("damaged replay: the file fails its check");
      if (in.Left() != 0) throw ReplayError("damaged replay: bytes after its end");
      replay.End = end;
      return replay;
    } else {
      throw ReplayError("damaged replay: an unknown block");
    }
  }
  // Reached without an ending, the result depends on finished: a damage error for a finished file,
  // the partial replay otherwise.
  return cut();
}

Replay Read(const std::string& path) {
  std::error_code error;
  // The callers name the file before the reason.
  if (!std::filesystem::is_regular_file(path, error))
    throw ReplayError(std::filesystem::exists(path, error) ? "cannot read: not a file" : "cannot read: no such file");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ReplayError("cannot read it");
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // Files over 64 MiB are refused before any memory is allocated for them.
  if (size < 0 || size > (std::streamoff(64) << 20)) throw ReplayError("not a Zarovel replay (too large)");
  file.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!file) throw ReplayError("cannot read it");
  return Parse(bytes);
}

std::optional<uint32_t> FileCrc(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  uint32_t crc = 0;
  std::vector<char> buffer(1 << 16);
  // Reads in 64 KiB pieces. gcount lets the final short read, which sets the stream's fail state,
  // still be added to the CRC before the loop stops.
  while (file.read(buffer.data(), std::streamsize(buffer.size())) || file.gcount() > 0) {
    crc = Crc(reinterpret_cast<const uint8_t*>(buffer.data()), size_t(file.gcount()), crc);
    if (!file) break;
  }
  return crc;
}

}  // namespace replay
