// The card's SPI state machine, driven byte by byte, and its storage.
#include "sim/sd_card.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tvx::sim {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t blocks) {
  std::vector<uint8_t> bytes(blocks * kCardBlockSize);
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / kCardBlockSize);
  return bytes;
}

// A host talking to one card.
struct Host {
  SdCard card;

  explicit Host(std::vector<uint8_t> bytes, SdCardOptions options = {})
      : card(CardStorage::FromBytes(std::move(bytes)), options) {}

  uint8_t X(uint8_t mosi = 0xff) { return card.Transfer(mosi, true); }

  void PowerUpClocks(int bytes = 10) {
    for (int k = 0; k < bytes; ++k) card.Transfer(0xff, false);
  }

  // Sends a command and returns its R1, or -1 when none comes within 16 bytes.
  int Command(uint8_t index, uint32_t arg, uint8_t crc = 0x01) {
    X(static_cast<uint8_t>(0x40 | index));
    for (int shift = 24; shift >= 0; shift -= 8) X(static_cast<uint8_t>(arg >> shift));
    X(crc);
    for (int k = 0; k < 16; ++k) {
      uint8_t r = X();
      if ((r & 0x80) == 0) return r;
    }
    return -1;
  }

  void Init() {
    PowerUpClocks();
    ASSERT_EQ(Command(0, 0, 0x95), kR1Idle);
    int r1;
    for (int tries = 0; (r1 = Command(1, 0)) == kR1Idle && tries < 100; ++tries) {
    }
    ASSERT_EQ(r1, 0);
  }

  // After a CMD17's R1: waits for the token; returns the token and fills data
  // and crc when it is the data token.
  uint8_t ReadData(std::vector<uint8_t>* data, uint16_t* crc) {
    uint8_t token = 0xff;
    for (int k = 0; k < 16 && token == 0xff; ++k) token = X();
    if (token != kDataToken) return token;
    data->clear();
    for (uint32_t k = 0; k < kCardBlockSize; ++k) data->push_back(X());
    *crc = static_cast<uint16_t>(X() << 8);
    *crc = static_cast<uint16_t>(*crc | X());
    return token;
  }

  // After a CMD24's R1: sends a filler, the token, the block and a CRC;
  // returns the data response and counts the busy bytes after it.
  uint8_t WriteData(const std::vector<uint8_t>& block, int* busy) {
    X();
    X(kDataToken);
    for (uint8_t b : block) X(b);
    X(0);
    X(0);
    uint8_t response = X();
    *busy = 0;
    while (X() == 0x00 && *busy < 100) ++*busy;
    return response;
  }
};

TEST(SdCardTest, DataCrcMatchesTheCardStandard) {
  const std::string digits = "123456789";
  EXPECT_EQ(DataCrc16(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0x31c3);
  std::vector<uint8_t> ones(512, 0xff);
  EXPECT_EQ(DataCrc16(ones.data(), ones.size()), 0x7fa1);
}

TEST(SdCardTest, InitialisationSequence) {
  Host h(Pattern(4), SdCardOptions{.idlePolls = 3});
  // Nothing is answered outside SPI mode: too few power-up clocks, a CMD0
  // without its CRC, any other command.
  h.PowerUpClocks(9);
  EXPECT_EQ(h.Command(0, 0, 0x95), -1);
  h.PowerUpClocks(1);
  EXPECT_EQ(h.Command(0, 0, 0x01), -1);
  EXPECT_EQ(h.Command(1, 0), -1);
  EXPECT_EQ(h.Command(0, 0, 0x95), kR1Idle);

  // Idle: block commands are illegal, CMD1 reports idle three times.
  EXPECT_EQ(h.Command(17, 0), kR1Idle | kR1IllegalCommand);
  EXPECT_EQ(h.Command(16, 512), kR1Idle | kR1IllegalCommand);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(h.Command(1, 0), kR1Idle) << k;
  EXPECT_EQ(h.Command(1, 0), 0);
  EXPECT_EQ(h.Command(1, 0), 0);

  struct Case {
    uint8_t index;
    uint32_t arg;
    int r1;
  };
  const Case cases[] = {
      {16, 512, 0},
      {16, 1024, kR1ParameterError},
      {9, 0, kR1IllegalCommand},   // SEND_CSD is not served
      {17, 100, kR1AddressError},  // not a multiple of 512
      {24, 513, kR1AddressError},
      {17, 4 * 512, kR1ParameterError},  // past the end
      {24, 0xfffffe00, kR1ParameterError},
  };
  for (const Case& c : cases) EXPECT_EQ(h.Command(c.index, c.arg), c.r1) << "CMD" << int(c.index) << " " << c.arg;

  // CMD0 again: back to idle, without a CRC check in SPI mode.
  EXPECT_EQ(h.Command(0, 0, 0x01), kR1Idle);
  EXPECT_EQ(h.Command(17, 0), kR1Idle | kR1IllegalCommand);
}

TEST(SdCardTest, ResponsesWaitForTheCardsDelays) {
  for (int delay : {0, 1, 8}) {
    SCOPED_TRACE(delay);
    Host h(Pattern(2), SdCardOptions{.responseDelay = delay, .readDelay = delay});
    h.PowerUpClocks();
    for (uint8_t b : {0x40, 0x00, 0x00, 0x00, 0x00, 0x95}) h.X(b);
    int filler = 0;
    while (h.X() == 0xff && filler < 20) ++filler;
    EXPECT_EQ(filler, delay);
  }
}

TEST(SdCardTest, ReadsBlocks) {
  const std::vector<uint8_t> bytes = Pattern(4);
  Host h(bytes);
  h.Init();
  for (uint32_t block : {0u, 3u, 1u}) {
    SCOPED_TRACE(block);
    ASSERT_EQ(h.Command(17, block * 512), 0);
    std::vector<uint8_t> data;
    uint16_t crc = 0;
    ASSERT_EQ(h.ReadData(&data, &crc), kDataToken);
    EXPECT_EQ(data, std::vector<uint8_t>(bytes.begin() + block * 512, bytes.begin() + (block + 1) * 512));
    EXPECT_EQ(crc, DataCrc16(data.data(), data.size()));
  }
  EXPECT_EQ(h.card.BlocksRead(), 3u);
  // The card is quiet again and takes the next command.
  EXPECT_EQ(h.X(), 0xff);
  EXPECT_EQ(h.Command(16, 512), 0);
}

TEST(SdCardTest, ReadErrorToken) {
  Host h(Pattern(2), SdCardOptions{.readErrorToken = 0x08});
  h.Init();
  ASSERT_EQ(h.Command(17, 512), 0);
  std::vector<uint8_t> data;
  uint16_t crc = 0;
  EXPECT_EQ(h.ReadData(&data, &crc), 0x09);
  EXPECT_EQ(h.Command(16, 512), 0);
}

TEST(SdCardTest, DeselectAbortsARead) {
  Host h(Pattern(2));
  h.Init();
  ASSERT_EQ(h.Command(17, 0), 0);
  for (int k = 0; k < 10; ++k) h.X();
  h.card.Transfer(0xff, false);
  EXPECT_EQ(h.X(), 0xff);
  EXPECT_EQ(h.Command(17, 512), 0);
}

TEST(SdCardTest, WritesBlocks) {
  std::vector<uint8_t> block(512);
  for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<uint8_t>(255 - k);

  struct Case {
    const char* name;
    bool writeProtected;
    uint8_t response;
  };
  for (const Case& c : {Case{"writable", false, kDataAccepted}, Case{"write-protected", true, kDataWriteError}}) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> before = Pattern(4);
    Host h(before, SdCardOptions{.writeProtected = c.writeProtected, .busyBytes = 5});
    h.Init();
    ASSERT_EQ(h.Command(24, 2 * 512), 0);
    int busy = 0;
    EXPECT_EQ(h.WriteData(block, &busy) & 0x1f, c.response);
    EXPECT_EQ(busy, 5);
    std::vector<uint8_t> expected = before;
    if (!c.writeProtected) std::copy(block.begin(), block.end(), expected.begin() + 2 * 512);
    EXPECT_EQ(h.card.Storage().Bytes(), expected);
    EXPECT_EQ(h.card.BlocksWritten(), c.writeProtected ? 0u : 1u);
    EXPECT_EQ(h.Command(17, 0), 0);
  }
}

TEST(SdCardTest, AbortedWritesChangeNothing) {
  const std::vector<uint8_t> before = Pattern(2);
  Host h(before);
  h.Init();
  // Deselected in the middle of the data.
  ASSERT_EQ(h.Command(24, 0), 0);
  h.X(kDataToken);
  for (int k = 0; k < 100; ++k) h.X(0x11);
  h.card.Transfer(0xff, false);
  // A byte that is neither filler nor token where the token belongs.
  ASSERT_EQ(h.Command(24, 512), 0);
  h.X(0x00);
  for (int k = 0; k < 600; ++k) h.X(0x22);
  EXPECT_EQ(h.card.Storage().Bytes(), before);
  EXPECT_EQ(h.card.BlocksWritten(), 0u);
  EXPECT_EQ(h.Command(16, 512), 0);
}

class CardStorageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tevix-card-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "card.img").string();
    std::vector<uint8_t> bytes = Pattern(3);
    bytes.resize(bytes.size() + 100, 0x5a);  // a partial block at the end
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<uint8_t> FileBytes() {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(CardStorageFileTest, EachWrittenBlockReachesTheFileAtOnce) {
  auto storage = CardStorage::OpenFile(path_, false);
  ASSERT_TRUE(storage.ok()) << storage.error().message;
  EXPECT_EQ((*storage)->Blocks(), 3u);
  std::array<uint8_t, kCardBlockSize> block{};
  ASSERT_TRUE((*storage)->ReadBlock(2, block));
  EXPECT_EQ(block[1], Pattern(3)[2 * 512 + 1]);
  EXPECT_FALSE((*storage)->ReadBlock(3, block));

  block.fill(0xc3);
  ASSERT_TRUE((*storage)->WriteBlock(1, block));
  std::vector<uint8_t> file = FileBytes();  // while the storage is still open
  ASSERT_EQ(file.size(), 3 * 512 + 100u);
  EXPECT_EQ(file[511], Pattern(3)[511]);
  EXPECT_EQ(file[512], 0xc3);
  EXPECT_EQ(file[1023], 0xc3);
  EXPECT_EQ(file[1024], Pattern(3)[1024]);
}

TEST_F(CardStorageFileTest, ReadOnlyAndMissingFiles) {
  const std::vector<uint8_t> before = FileBytes();
  auto storage = CardStorage::OpenFile(path_, true);
  ASSERT_TRUE(storage.ok());
  std::array<uint8_t, kCardBlockSize> block{};
  EXPECT_FALSE((*storage)->WriteBlock(0, block));
  EXPECT_EQ(FileBytes(), before);

  auto missing = CardStorage::OpenFile((dir_ / "none.img").string(), false);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("none.img\" is not a file"), std::string::npos)
      << missing.error().message;
}

}  // namespace
}  // namespace tvx::sim
