// ntfs_mutate IMAGE SEED [COUNT]
//
// Damages an NTFS image on purpose, as a disk or a careless tool might, for
// the mutation loop to run the NTFS program on: COUNT (default 1) seeded
// changes, each to the runs, VCNs or sizes of a non-resident attribute of a
// record in use, or to bits of $Bitmap. Records are rewritten with their
// update sequence intact, so the damage is what a reader meets, not a torn
// record. Prints one line per change. The same seed makes the same changes.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mft_record.h"
#include "mft_scan.h"

namespace {

// The unit of a record's sectors: each one is given its own image offset in Read, and Protect
// writes the update sequence number at the end of each.
constexpr std::int64_t kSector = NTFS_BLOCK_SIZE;
// Records numbered below this count as the file system's own in PickTarget; the rest are the
// files' records.
constexpr std::int64_t kFirstUserRecord = 16;

// Little-endian read of 1 to 8 bytes, built from the last byte down; zero bytes give 0.
std::int64_t Load(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return static_cast<std::int64_t>(value);
}

// Little-endian write of the low bytes of value; with bytes 0 nothing is written, which EncodeRuns
// relies on for sparse runs.
void Store(std::uint8_t* p, std::int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

// Sign-extends from the top bit of the last byte, so {0xFF} read as one byte gives -1 and {0x7F}
// gives 127.
std::int64_t LoadSigned(const std::uint8_t* p, int bytes) {
  if (bytes == 0) return 0;
  std::uint64_t value = static_cast<std::uint64_t>(Load(p, bytes));
  if (bytes < 8 && (p[bytes - 1] & 0x80) != 0) value |= ~0ULL << (8 * bytes);
  return static_cast<std::int64_t>(value);
}

// Bytes of the shortest signed form of a value.
int SignedBytes(std::int64_t value) {
  // Grows until value fits in [-2^(8b-1), 2^(8b-1)); for example 100 needs 1 byte, 200 needs 2
  // because one byte only reaches 127.
  int bytes = 1;
  while (bytes < 8 && (value < -(std::int64_t{1} << (8 * bytes - 1)) || value >= (std::int64_t{1} << (8 * bytes - 1))))
    ++bytes;
  return bytes;
}

// One decoded mapping pair: a length in clusters and an absolute LCN, with -1 marking a run that
// has no clusters.
struct Run {
  std::int64_t length;
  std::int64_t lcn;  // -1: sparse
};

// A record in use with a non-resident attribute, as read with its fixups applied.
struct Target {
  std::int64_t number;
  std::vector<std::uint8_t> bytes;
  std::vector<std::int64_t> sectorOffsets;  // where each sector of the record lies on the image
  std::vector<std::size_t> attributes;      // offsets of its non-resident attribute records
  // Total of decoded runs over all its non-resident attributes; PickTarget uses runs > 1 to find
  // fragmented records.
  std::size_t runs = 0;                     // of all of them
};

struct Volume {
  std::int64_t clusters = 0;
  std::int64_t clusterBytes = 0;
  std::vector<std::uint8_t> bitmap;            // $Bitmap's data
  // One entry per cluster-sized chunk of the bitmap's data, giving that chunk's image offset, or
  // -1 when it did not map.
  std::vector<std::int64_t> bitmapByteOffset;  // where each byte of it lies, per cluster's start
  std::vector<Target> targets;
};

// Maps a byte position in an attribute to an image offset through ntfs-3g's VCN lookup; any
// negative LCN becomes -1, which Write treats as a place to skip.
std::int64_t ImageOffset(ntfs_attr* attribute, std::int64_t position, std::int64_t clusterBytes) {
  const LCN lcn = ntfs_attr_vcn_to_lcn(attribute, position / clusterBytes);
  return lcn < 0 ? -1 : lcn * clusterBytes + position % clusterBytes;
}

// Reads mapping pairs: a header byte's low nibble is the length's byte count and its high nibble
// the LCN delta's; deltas add up from 0, and a zero LCN count makes a sparse run that leaves the
// running LCN alone. Decoding stops at a zero header, a count above 8, or a pair that would pass
// end, so damaged pairs yield a shorter list instead of a read past the buffer.
std::vector<Run> DecodeRuns(const std::uint8_t* p, const std::uint8_t* end) {
  std::vector<Run> runs;
  std::int64_t lcn = 0;
  while (p < end && *p != 0) {
    const int lengthBytes = *p & 0x0F;
    const int lcnBytes = *p >> 4;
    if (lengthBytes > 8 || lcnBytes > 8 || p + 1 + lengthBytes + lcnBytes > end) break;
    const std::int64_t length = LoadSigned(p + 1, lengthBytes);
    if (lcnBytes == 0) {
      runs.push_back({length, -1});
    } else {
      lcn += LoadSigned(p + 1 + lengthBytes, lcnBytes);
      runs.push_back({length, lcn});
    }
    p += 1 + lengthBytes + lcnBytes;
  }
  return runs;
}

// Unmounts without forcing, so the read-only mount is released on every way out of Read,
// exceptions included.
struct Unmount {
  void operator()(ntfs_volume* volume) const { ntfs_umount(volume, FALSE); }
};

Volume Read(const std::string& image) {
  std::unique_ptr<ntfs_volume, Unmount> mounted(ntfs_mount(image.c_str(), NTFS_MNT_RDONLY));
  if (!mounted) throw std::runtime_error("cannot mount " + image + ": " + std::strerror(errno));
  ntfs_volume* v = mounted.get();
  Volume volume;
  volume.clusters = v->nr_clusters;
  volume.clusterBytes = v->cluster_size;
  volume.bitmap.resize(static_cast<std::size_t>(v->lcnbmp_na->data_size));
  if (ntfs_attr_pread(v->lcnbmp_na, 0, static_cast<s64>(volume.bitmap.size()), volume.bitmap.data()) !=
      static_cast<s64>(volume.bitmap.size())) {
    throw std::runtime_error("cannot read $Bitmap");
  }
  // Steps one cluster at a time through the bitmap's data, since its clusters need not be
  // contiguous on the image.
  for (std::int64_t at = 0; at < static_cast<std::int64_t>(volume.bitmap.size()); at += volume.clusterBytes) {
    volume.bitmapByteOffset.push_back(ImageOffset(v->lcnbmp_na, at, volume.clusterBytes));
  }
  std::vector<std::string> problems;
  // The callback gets each record with its fixups applied; a copy is kept so later edits never
  // touch the scan's buffer.
  vh::ntfs_check::ScanMft(v, problems, [&](std::int64_t number, std::span<const std::uint8_t> record) {
    Target target{number, {record.begin(), record.end()}, {}, {}};
    std::string why;
    vh::ntfs_check::ForEachAttribute(
        record,
        [&](const ATTR_RECORD& attribute) {
          // Only non-resident attributes have mapping pairs to damage, so resident ones are passed
          // over.
          if (!attribute.non_resident) return;
          const auto* start = reinterpret_cast<const std::uint8_t*>(&attribute);
          target.attributes.push_back(static_cast<std::size_t>(start - record.data()));
          target.runs +=
              DecodeRuns(start + le16_to_cpu(attribute.mapping_pairs_offset), start + le32_to_cpu(attribute.length))
                  .size();
        },
        why);
    // Records without a non-resident attribute are dropped, which guarantees every target has at
    // least one attribute for MutateOnce to index.
    if (target.attributes.empty()) return;
    // Each sector is located on its own through $MFT's mapping, so a record split across clusters
    // is still written back to the right places.
    for (std::int64_t sector = 0; sector < static_cast<std::int64_t>(record.size()) / kSector; ++sector) {
      target.sectorOffsets.push_back(
          ImageOffset(v->mft_na, number * v->mft_record_size + sector * kSector, volume.clusterBytes));
    }
    volume.targets.push_back(std::move(target));
  });
  return volume;
}

// The runs in their shortest form and the terminating byte; empty when they do not fit in room bytes.
std::vector<std::uint8_t> EncodeRuns(const std::vector<Run>& runs, std::size_t room) {
  std::vector<std::uint8_t> out;
  std::int64_t previous = 0;
  for (const Run& run : runs) {
    const int lengthBytes = SignedBytes(run.length);
    const std::int64_t difference = run.lcn < 0 ? 0 : run.lcn - previous;
    const int lcnBytes = run.lcn < 0 ? 0 : SignedBytes(difference);
    if (run.lcn >= 0) previous = run.lcn;
    out.push_back(static_cast<std::uint8_t>(lcnBytes << 4 | lengthBytes));
    out.resize(out.size() + static_cast<std::size_t>(lengthBytes + lcnBytes));
    Store(&out[out.size() - static_cast<std::size_t>(lengthBytes + lcnBytes)], run.length, lengthBytes);
    Store(&out[out.size() - static_cast<std::size_t>(lcnBytes)], difference, lcnBytes);
  }
  out.push_back(0);
  if (out.size() > room) out.clear();
  return out;
}

// Holds the loaded volume by reference and pointers into its targets, so the Volume must outlive
// the Mutator and its target list must not grow after Read. Edits happen in memory; nothing
// reaches the image until Write.
class Mutator {
 public:
  Mutator(Volume& volume, std::uint64_t seed) : volume_(volume), random_(seed) {}

  // One change; its description.
  std::string MutateOnce() {
    // One change in ten flips $Bitmap bits; the rest edit one attribute of a picked record.
    if (Pick(10) == 0) return FlipBitmapBits();
    Target& target = PickTarget();
    std::uint8_t* attribute = target.bytes.data() + target.attributes[Pick(target.attributes.size())];
    std::string told = "record " + std::to_string(target.number) + " attribute 0x" + Hex(Load(attribute, 4)) + ": ";
    // Weights out of eight: moving a run 2, resizing a run 1, a raw pairs byte 1, a VCN 2, a size
    // 2.
    switch (Pick(8)) {
      case 0:
      case 1:
        told += MoveARun(attribute);
        break;
      case 2:
        told += ResizeARun(attribute);
        break;
      case 3:
        told += ChangePairsByte(attribute);
        break;
      case 4:
      case 5:
        told += ChangeVcn(attribute);
        break;
      default:
        told += ChangeSize(attribute);
        break;
    }
    // A record changed twice is listed twice; Write then writes the same final bytes again.
    changed_.push_back(&target);
    return told;
  }

  // Writes the changed records and bitmap bytes to the image.
  void Write(const std::string& image) {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    for (Target* target : changed_) {
      // Protect works on a copy so target->bytes keeps the fixed-up form that later mutations and
      // writes expect.
      std::vector<std::uint8_t> disk = target->bytes;
      Protect(disk);
      for (std::size_t sector = 0; sector < target->sectorOffsets.size(); ++sector) {
        if (target->sectorOffsets[sector] < 0) continue;
        file.seekp(target->sectorOffsets[sector]);
        file.write(reinterpret_cast<const char*>(disk.data() + sector * kSector), kSector);
      }
    }
    // A byte changed several times is written several times, each time with its final value. With
    // 4096-byte clusters, byte 5000 lies in chunk 1 at offset 904 within it.
    for (std::size_t byte : changedBitmapBytes_) {
      const std::int64_t start = volume_.bitmapByteOffset[byte / static_cast<std::size_t>(volume_.clusterBytes)];
      if (start < 0) continue;
      file.seekp(start + static_cast<std::int64_t>(byte) % volume_.clusterBytes);
      file.put(static_cast<char>(volume_.bitmap[byte]));
    }
    // Stream failures are checked once, after every write has been tried.
    if (!file) throw std::runtime_error("cannot write " + image);
  }

 private:
  // Uniform in [0, n-1]; n must be nonzero, since n - 1 would wrap around.
  std::uint64_t Pick(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random_); }
  static std::string Hex(std::int64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
  }

  // Mostly the files' records, half of the time one with several runs;
  // sometimes the file system's own.
  Target& PickTarget() {
    // Half the picks require more than one run so fragmented files get damaged often.
    const bool severalRuns = Pick(2) == 0;
    std::vector<Target*> users;
    for (Target& target : volume_.targets) {
      if (target.number >= kFirstUserRecord && (!severalRuns || target.runs > 1)) users.push_back(&target);
    }
    // One pick in eight, or whenever no user record qualifies, draws from all targets, the file
    // system's own records included.
    if (users.empty() || Pick(8) == 0) return volume_.targets[Pick(volume_.targets.size())];
    return *users[Pick(users.size())];
  }

  // Puts the record's update sequence number at each sector's end, keeping the bytes it covers.
  static void Protect(std::vector<std::uint8_t>& record) {
    // The update sequence array's offset is read from bytes 4 and 5; its first entry is the
    // sequence number itself.
    const auto arrayOffset = static_cast<std::size_t>(Load(record.data() + 4, 2));
    const std::uint8_t* usn = record.data() + arrayOffset;
    for (std::size_t block = 0; block < record.size() / kSector; ++block) {
      std::uint8_t* end = record.data() + (block + 1) * kSector - 2;
      // Saves each sector's last two bytes into slot block + 1 of the array before covering them
      // with the sequence number; a 1024-byte record uses slots 1 and 2.
      std::memcpy(record.data() + arrayOffset + 2 * (block + 1), end, 2);
      std::memcpy(end, usn, 2);
    }
  }

  static std::uint8_t* Pairs(std::uint8_t* attribute) { return attribute + Load(attribute + 0x20, 2); }
  static std::uint8_t* End(std::uint8_t* attribute) { return attribute + Load(attribute + 4, 4); }

  // Rewrites the attribute's runs; false when they no longer fit its record.
  static bool StoreRuns(std::uint8_t* attribute, const std::vector<Run>& runs) {
    std::uint8_t* pairs = Pairs(attribute);
    const std::vector<std::uint8_t> encoded = EncodeRuns(runs, static_cast<std::size_t>(End(attribute) - pairs));
    if (encoded.empty()) return false;
    std::memcpy(pairs, encoded.data(), encoded.size());
    return true;
  }

  // A real run to a new place: past the volume's end, onto free clusters, onto clusters in use, anywhere.
  std::string MoveARun(std::uint8_t* attribute) {
    std::vector<Run> runs = DecodeRuns(Pairs(attribute), End(attribute));
    std::vector<std::size_t> real;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].lcn >= 0) real.push_back(i);
    }
    // Attributes with only sparse runs fall back to a raw byte change, and so does a move whose
    // encoding no longer fits.
    if (real.empty()) return ChangePairsByte(attribute);
    Run& run = runs[real[Pick(real.size())]];
    const std::int64_t from = run.lcn;
    std::string where;
    switch (Pick(4)) {
      case 0:
        // The LCN lands in [clusters - length, clusters + 63], so the run reaches the volume's
        // last cluster or goes beyond it.
        run.lcn = volume_.clusters - static_cast<std::int64_t>(Pick(static_cast<std::uint64_t>(run.length) + 1)) +
                  static_cast<std::int64_t>(Pick(64));
        where = "past the end";
        break;
      case 1:
        run.lcn = ClusterWithBit(false);
        where = "onto free clusters";
        break;
      case 2:
        run.lcn = ClusterWithBit(true);
        where = "onto clusters in use";
        break;
      default:
        // Shifting by 0 to 63 spreads values over all magnitudes; a result with the top bit set is
        // negative once cast and is then encoded as a sparse run.
        run.lcn = static_cast<std::int64_t>(random_() >> Pick(64));
        where = "anywhere";
        break;
    }
    if (!StoreRuns(attribute, runs)) return ChangePairsByte(attribute);
    return "run at lcn " + std::to_string(from) + " moved " + where + " to " + std::to_string(run.lcn);
  }

  // Tries up to 1000 random clusters for one whose bitmap bit matches, and falls back to cluster 0
  // when none does.
  std::int64_t ClusterWithBit(bool inUse) {
    for (int tries = 0; tries < 1000; ++tries) {
      const auto lcn = static_cast<std::int64_t>(Pick(static_cast<std::uint64_t>(volume_.clusters)));
      if ((volume_.bitmap[static_cast<std::size_t>(lcn / 8)] >> (lcn % 8) & 1) == (inUse ? 1 : 0)) return lcn;
    }
    return 0;
  }

  std::string ResizeARun(std::uint8_t* attribute) {
    std::vector<Run> runs = DecodeRuns(Pairs(attribute), End(attribute));
    if (runs.empty()) return ChangePairsByte(attribute);
    Run& run = runs[Pick(runs.size())];
    const std::int64_t from = run.length;
    // Candidates: zero, negative, longer by 1 to 100, one shorter (2 when the length is 1 or
    // less), a random magnitude, and the whole volume.
    const std::int64_t choices[] = {0,
                                    -1,
                                    run.length + 1 + static_cast<std::int64_t>(Pick(100)),
                                    run.length > 1 ? run.length - 1 : 2,
                                    static_cast<std::int64_t>(random_() >> Pick(64)),
                                    volume_.clusters};
    run.length = choices[Pick(std::size(choices))];
    if (!StoreRuns(attribute, runs)) return ChangePairsByte(attribute);
    return "run length " + std::to_string(from) + " became " + std::to_string(run.length);
  }

  std::string ChangePairsByte(std::uint8_t* attribute) {
    std::uint8_t* pairs = Pairs(attribute);
    std::uint8_t* end = pairs;
    while (end < End(attribute) && *end != 0) end += 1 + (*end & 0x0F) + (*end >> 4);
    if (end >= End(attribute)) end = End(attribute) - 1;
    if (end < pairs) return "no mapping pairs to change";
    // Any byte from the first header through the terminator can change, so a run can be cut short
    // or run on.
    const auto at = static_cast<std::size_t>(Pick(static_cast<std::uint64_t>(end - pairs) + 1));
    const std::uint8_t from = pairs[at];
    pairs[at] = static_cast<std::uint8_t>(Pick(256));
    return "mapping pairs byte " + std::to_string(at) + " 0x" + Hex(from) + " became 0x" + Hex(pairs[at]);
  }

  std::string ChangeVcn(std::uint8_t* attribute) {
    // Two times in three the highest VCN at 0x18 is changed, otherwise the lowest at 0x10.
    const bool highest = Pick(3) != 0;
    std::uint8_t* field = attribute + (highest ? 0x18 : 0x10);
    const std::int64_t from = Load(field, 8);
    const std::int64_t choices[] = {INT64_MAX, INT64_MIN, -1, from + 1, from - 1, static_cast<std::int64_t>(random_())};
    Store(field, choices[Pick(std::size(choices))], 8);
    return std::string(highest ? "highest" : "lowest") + " vcn " + std::to_string(from) + " became " +
           std::to_string(Load(field, 8));
  }

  std::string ChangeSize(std::uint8_t* attribute) {
    static const char* const kNames[] = {"allocated", "data", "initialized"};
    const auto which = static_cast<std::size_t>(Pick(3));
    // The three sizes lie one after another, eight bytes each, from 0x28.
    std::uint8_t* field = attribute + 0x28 + 8 * which;
    const std::int64_t from = Load(field, 8);
    const std::int64_t choices[] = {0,
                                    -1,
                                    from * 2,
                                    from / 2,
                                    from + volume_.clusterBytes,
                                    INT64_MAX,
                                    static_cast<std::int64_t>(random_() >> Pick(64))};
    Store(field, choices[Pick(std::size(choices))], 8);
    return std::string(kNames[which]) + " size " + std::to_string(from) + " became " + std::to_string(Load(field, 8));
  }

  // Bits of $Bitmap: mostly clusters in use marked free, sometimes free ones marked in use.
  std::string FlipBitmapBits() {
    // Three times in four clears 1 to 16 bits starting at a cluster in use; otherwise sets 1 to 4
    // starting at a free one.
    const bool clear = Pick(4) != 0;
    const auto count = static_cast<std::int64_t>(1 + Pick(clear ? 16 : 4));
    const std::int64_t first = ClusterWithBit(clear);
    std::int64_t flipped = 0;
    // Every bit in the range is toggled whatever its state, so bits after the first may go either
    // way; the range stops at the volume's last cluster.
    for (std::int64_t lcn = first; lcn < first + count && lcn < volume_.clusters; ++lcn) {
      const auto byte = static_cast<std::size_t>(lcn / 8);
      volume_.bitmap[byte] = static_cast<std::uint8_t>(volume_.bitmap[byte] ^ (1u << (lcn % 8)));
      changedBitmapBytes_.push_back(byte);
      ++flipped;
    }
    return "$Bitmap: " + std::to_string(flipped) + " bits from lcn " + std::to_string(first) + " flipped";
  }

  Volume& volume_;
  std::mt19937_64 random_;
  std::vector<Target*> changed_;
  std::vector<std::size_t> changedBitmapBytes_;
};

}  // namespace

int main(int argc, char** argv) {
  // Silences ntfs-3g's own messages so only one line per change reaches the output.
  ntfs_log_set_handler(ntfs_log_handler_null);
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: ntfs_mutate IMAGE SEED [COUNT]\n";
    return 2;
  }
  try {
    // The image is only read here; a failure before Write leaves it unchanged.
    Volume volume = Read(argv[1]);
    if (volume.targets.empty()) throw std::runtime_error("no record with a non-resident attribute");
    // std::stoull and std::stoi throw on a malformed seed or count, which ends in status 1 instead
    // of the usage status 2.
    Mutator mutator(volume, std::stoull(argv[2]));
    const int count = argc == 4 ? std::stoi(argv[3]) : 1;
    for (int i = 0; i < count; ++i) std::cout << mutator.MutateOnce() << '\n';
    mutator.Write(argv[1]);
  } catch (const std::exception& failure) {
    std::cerr << "ntfs_mutate: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
