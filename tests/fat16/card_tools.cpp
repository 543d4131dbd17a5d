#include "fat16/card_tools.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tvx::fat16test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSector = 512;

std::string SlurpFd(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(Word(b, at) | Word(b, at + 2) << 16);
}

std::vector<uint8_t> ReadAt(const std::string& image, uint64_t offset, size_t len) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<uint8_t> bytes(len);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(len));
  if (!in) ADD_FAILURE() << "cannot read " << len << " bytes at " << offset << " of " << image;
  return bytes;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::string& input) {
  ToolRun result;
  int outPipe[2];
  if (pipe(outPipe) != 0) return result;
  // The input goes through a file, so that a large one cannot block us.
  char inName[] = "/tmp/tevix-tool-in-XXXXXX";
  int inFd = mkstemp(inName);
  if (inFd < 0) return result;
  if (write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return result;
  lseek(inFd, 0, SEEK_SET);
  unlink(inName);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(inFd, STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(outPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    const char* path = std::getenv("PATH");
    std::string full = std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    setenv("PATH", full.c_str(), 1);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);  // plain image files have no disk geometry
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(inFd);
  if (pid < 0) {
    close(outPipe[0]);
    return result;
  }
  result.output = SlurpFd(outPipe[0]);
  close(outPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (result.code == 127) result.output = "cannot run " + args[0] + "\n" + result.output;
  return result;
}

std::string MustRun(const std::vector<std::string>& args, const std::string& input) {
  ToolRun r = RunTool(args, input);
  if (r.code != 0) {
    std::string cmd;
    for (const std::string& a : args) cmd += a + " ";
    ADD_FAILURE() << cmd << "failed with " << r.code << ":\n" << r.output;
  }
  return r.output;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tevix-fat16-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary directory";
  dir_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string Volume::Mtools() const {
  return start == 0 ? image : fmt::format("{}@@{}", image, start * kSector);
}

Volume MakeSuperfloppy(const std::string& image, unsigned kib, unsigned spc,
                       const std::vector<std::string>& mkfsOptions) {
  std::vector<std::string> args = {"mkfs.fat", "-F", "16", "-s", std::to_string(spc), "--invariant"};
  args.insert(args.end(), mkfsOptions.begin(), mkfsOptions.end());
  args.insert(args.end(), {"-C", image, std::to_string(kib)});
  MustRun(args);
  return Volume{image, 0, uint64_t{kib} * 2};
}

std::vector<Volume> MakePartitioned(const std::string& image, const std::vector<PartitionSpec>& parts) {
  std::vector<Volume> volumes;
  std::string table = "label: dos\n";
  uint64_t start = 2048;
  for (const PartitionSpec& p : parts) {
    Volume v{image, start, uint64_t{p.kib} * 2};
    table += fmt::format("start={}, size={}, type=6\n", v.start, v.sectors);
    volumes.push_back(v);
    start += v.sectors;
  }
  std::ofstream(image, std::ios::binary).close();
  fs::resize_file(image, start * kSector);
  MustRun({"sfdisk", "--quiet", image}, table);
  for (size_t k = 0; k < parts.size(); ++k) {
    MustRun({"mkfs.fat", "-F", "16", "-s", std::to_string(parts[k].spc), "--invariant",
             fmt::format("--offset={}", volumes[k].start), image, std::to_string(parts[k].kib)});
  }
  return volumes;
}

void Put(const Volume& v, const std::string& path, const std::vector<uint8_t>& bytes) {
  TempDir tmp;
  std::string host = tmp.Path("file");
  std::ofstream(host, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  MustRun({"mcopy", "-i", v.Mtools(), host, "::" + path});
}

void MakeDir(const Volume& v, const std::string& path) { MustRun({"mmd", "-i", v.Mtools(), "::" + path}); }

void Delete(const Volume& v, const std::string& path) { MustRun({"mdel", "-i", v.Mtools(), "::" + path}); }

std::vector<uint8_t> Type(const Volume& v, const std::string& path) {
  std::string text = MustRun({"mtype", "-i", v.Mtools(), "::" + path});
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string List(const Volume& v, const std::string& dir) { return MustRun({"mdir", "-i", v.Mtools(), "::" + dir}); }

std::string Fsck(const Volume& v) {
  std::string target = v.image;
  TempDir tmp;
  if (v.start != 0) {
    // fsck.fat takes no offset: the partition goes into a file of its own.
    target = tmp.Path("part.img");
    std::vector<uint8_t> bytes = ReadAt(v.image, v.start * kSector, v.sectors * kSector);
    std::ofstream(target, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ToolRun r = RunTool({"fsck.fat", "-n", target});
  return r.code == 0 ? "" : fmt::format("fsck.fat exit code {}:\n{}", r.code, r.output);
}

std::vector<uint8_t> Pattern(size_t size, uint8_t key) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i & 0xff) ^ ((key + 13 * (i / 256)) & 0xff));
  return bytes;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint64_t Fat16Layout::FatEntry(unsigned fat, uint32_t cluster) const {
  return base + (uint64_t{reserved} + uint64_t{fat} * spf) * kSector + uint64_t{cluster} * 2;
}

uint64_t Fat16Layout::RootDir() const { return base + (uint64_t{reserved} + uint64_t{nfats} * spf) * kSector; }

uint64_t Fat16Layout::Cluster(uint32_t cluster) const {
  uint64_t rootSectors = (uint64_t{rootEntries} * 32 + kSector - 1) / kSector;
  return RootDir() + rootSectors * kSector + uint64_t{cluster - 2} * spc * kSector;
}

Fat16Layout ReadLayout(const Volume& v) {
  std::vector<uint8_t> boot = ReadAt(v.image, v.start * kSector, kSector);
  Fat16Layout l;
  l.base = v.start * kSector;
  l.spc = boot[13];
  l.reserved = Word(boot, 14);
  l.nfats = boot[16];
  l.rootEntries = Word(boot, 17);
  l.spf = Word(boot, 22);
  return l;
}

std::vector<DirEntry> Entries(const Volume& v, uint32_t cluster) {
  Fat16Layout l = ReadLayout(v);
  uint64_t at = cluster == 0 ? l.RootDir() : l.Cluster(cluster);
  size_t count = cluster == 0 ? l.rootEntries : l.spc * kSector / 32;
  std::vector<uint8_t> bytes = ReadAt(v.image, at, count * 32);
  std::vector<DirEntry> entries;
  for (size_t k = 0; k < count && bytes[k * 32] != 0; ++k) {
    DirEntry e;
    e.name.assign(bytes.begin() + static_cast<std::ptrdiff_t>(k * 32),
                  bytes.begin() + static_cast<std::ptrdiff_t>(k * 32 + 11));
    e.attr = bytes[k * 32 + 11];
    e.cluster = Word(bytes, k * 32 + 26);
    e.size = Dword(bytes, k * 32 + 28);
    e.offset = at + k * 32;
    entries.push_back(e);
  }
  return entries;
}

DirEntry Find(const Volume& v, const std::string& name11, uint32_t dirCluster) {
  for (const DirEntry& e : Entries(v, dirCluster)) {
    if (e.name == name11) return e;
  }
  ADD_FAILURE() << "no entry \"" << name11 << "\"";
  return {};
}

std::vector<uint32_t> Chain(const Volume& v, uint32_t cluster) {
  Fat16Layout l = ReadLayout(v);
  std::vector<uint8_t> fat = ReadAt(v.image, l.FatEntry(0, 0), uint64_t{l.spf} * kSector);
  std::vector<uint32_t> chain;
  while (cluster >= 2 && cluster < 0xfff0 && chain.size() < 100000 && cluster * 2 + 1 < fat.size()) {
    chain.push_back(cluster);
    cluster = Word(fat, cluster * 2);
  }
  return chain;
}

void Patch(const std::string& image, uint64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) ADD_FAILURE() << "cannot patch " << image << " at " << offset;
}

void PatchWord(const std::string& image, uint64_t offset, uint16_t value) {
  Patch(image, offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

}  // namespace tvx::fat16test
