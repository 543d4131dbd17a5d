// Card images for the FAT16 tests: made, filled and checked with Debian's
// dosfstools (mkfs.fat, fsck.fat), mtools (mcopy, mmd, mdel, mtype) and
// sfdisk, never written by code of our own except where a test damages an
// image on purpose (Patch).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::fat16test {

struct ToolRun {
  int code = -1;       // exit code; -1 when the program could not run
  std::string output;  // standard output and standard error
};

// Runs args[0] (looked up on PATH, with /usr/sbin and /sbin added) with
// `input` on its standard input.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "");

// Runs a tool and records a test failure when it fails; returns its output.
std::string MustRun(const std::vector<std::string>& args, const std::string& input = "");

// A temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// A FAT16 volume in an image file: the whole file, or a partition.
struct Volume {
  std::string image;
  uint64_t start = 0;    // first sector
  uint64_t sectors = 0;  // its length in sectors
  std::string Mtools() const;  // the image as mtools names it ("img" or "img@@offset")
};

// A superfloppy of `kib` KiB with `spc` sectors per cluster.
Volume MakeSuperfloppy(const std::string& image, unsigned kib, unsigned spc,
                       const std::vector<std::string>& mkfsOptions = {});

struct PartitionSpec {
  unsigned kib;
  unsigned spc;
};
// A card with a partition table (partitions from sector 2048 on, one after
// the other, type 6) and a FAT16 volume in each.
std::vector<Volume> MakePartitioned(const std::string& image, const std::vector<PartitionSpec>& parts);

// mtools on a volume; paths like "SUB/FILE.BIN".
void Put(const Volume& v, const std::string& path, const std::vector<uint8_t>& bytes);
void MakeDir(const Volume& v, const std::string& path);
void Delete(const Volume& v, const std::string& path);
std::vector<uint8_t> Type(const Volume& v, const std::string& path);
std::string List(const Volume& v, const std::string& dir);

// fsck.fat -n on the volume (a partition is checked in a copy of its own):
// "" when it finds nothing wrong, else its output.
std::string Fsck(const Volume& v);

// The bytes the test shell's pattern command writes: byte i is
// (i & $ff) ^ (key + 13 * (i / 256)).
std::vector<uint8_t> Pattern(size_t size, uint8_t key);

std::vector<uint8_t> ReadFile(const std::string& path);

// A look into a volume's numbers and entries, for finding what to damage
// and for checking that a fixture is what a test wants.
struct Fat16Layout {
  uint64_t base = 0;  // byte offset of the volume in the image
  unsigned spc = 0;
  unsigned reserved = 0;
  unsigned nfats = 0;
  unsigned spf = 0;
  unsigned rootEntries = 0;

  uint64_t FatEntry(unsigned fat, uint32_t cluster) const;  // byte offset of a FAT entry
  uint64_t RootDir() const;
  uint64_t Cluster(uint32_t cluster) const;  // byte offset of a data cluster
};
Fat16Layout ReadLayout(const Volume& v);

struct DirEntry {
  std::string name;     // 11 characters
  uint8_t attr = 0;
  uint32_t cluster = 0;
  uint32_t size = 0;
  uint64_t offset = 0;  // of the entry in the image
};
// The entries of the root directory (or of the directory that starts at
// cluster), as stored, end marker excluded.
std::vector<DirEntry> Entries(const Volume& v, uint32_t cluster = 0);
DirEntry Find(const Volume& v, const std::string& name11, uint32_t dirCluster = 0);
// The FAT chain from cluster on (at most 100000 entries).
std::vector<uint32_t> Chain(const Volume& v, uint32_t cluster);

// Writes bytes into the image at an offset (a little-endian word for PatchWord).
void Patch(const std::string& image, uint64_t offset, const std::vector<uint8_t>& bytes);
void PatchWord(const std::string& image, uint64_t offset, uint16_t value);

}  // namespace tvx::fat16test
