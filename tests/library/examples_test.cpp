// The programs under examples/ built with the tevix binary (build mode, so
// ACME makes the .prg) and run in the simulator. An example takes part when
// an expected-output file lies beside it: examples/NAME.tvx is checked
// against examples/NAME.out, exactly (PETSCII carriage returns read as line
// feeds), and examples/NAME.in, when present, is the typed input. An example
// with examples/NAME.screen is checked against the text screen it leaves
// (as tevix-run --screen prints it), and one with docs/images/NAME.png
// against that picture, pixel for pixel (the README shows it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/harness.h"
#include "runtime/run_tvx.h"
#include "sim/picture.h"
#include "sim/screen_text.h"

#include <png.h>

namespace tvx::harness {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }  // paths without quotes

// The picture in the PNG file at path shows exactly `want`.
void ExpectPicture(const sim::Picture& want, const std::string& path, const std::string& name) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path << ": " << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << path << ": " << image.message;
  ASSERT_EQ(static_cast<int>(image.width), want.width) << path;
  ASSERT_EQ(static_cast<int>(image.height), want.height) << path;
  for (int y = 0; y < want.height; ++y) {
    for (int x = 0; x < want.width; ++x) {
      size_t k = static_cast<size_t>((y * want.width + x) * 3);
      uint32_t got = static_cast<uint32_t>(rgb[k] << 16 | rgb[k + 1] << 8 | rgb[k + 2]);
      ASSERT_EQ(got, sim::kPalette[want.At(x, y)]) << name << ": pixel " << x << "," << y << " of " << path
                                                   << " (make it again with tevix-run --screenshot)";
    }
  }
}

TEST(Examples, EveryExampleWithAnExpectedOutputPrintsIt) {
  std::vector<fs::path> examples;
  for (const auto& e : fs::directory_iterator(TEVIX_EXAMPLES_DIR)) {
    fs::path p = e.path();
    bool checked = fs::exists(fs::path(p).replace_extension(".out")) || fs::exists(fs::path(p).replace_extension(".screen"));
    if (p.extension() == ".tvx" && checked) examples.push_back(p);
  }
  std::sort(examples.begin(), examples.end());
  ASSERT_FALSE(examples.empty());

  std::string tmpl = (fs::temp_directory_path() / "tevix-examples-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::path dir(tmpl);
  struct RemoveAtEnd {
    fs::path dir;
    ~RemoveAtEnd() { fs::remove_all(dir); }
  } cleanup{dir};
  for (const auto& src : examples) {
    std::string name = src.stem().string();
    fs::path prg = dir / (name + ".prg"), log = dir / (name + ".log");
    // Build mode writes its intermediate file to the current directory.
    std::string cmd = "cd " + Quote(dir.string()) + " && " + Quote(TEVIX_BINARY) + " build" +
                      (OptimizeFromEnvironment() ? " -O" : "") + " -i " +
                      Quote(src.string()) + " -o " + Quote(prg.string()) + " >" + Quote(log.string()) + " 2>&1";
    int status = std::system(cmd.c_str());
    std::string output = ReadFile(log);
    ASSERT_EQ(status, 0) << name << ":\n" << output;
    EXPECT_EQ(output.find("warning"), std::string::npos) << name << ":\n" << output;

    RunOptions options;
    fs::path in = fs::path(src).replace_extension(".in");
    if (fs::exists(in)) options.input = ReadFile(in);
    RunResult r = RunPrgFile(prg.string(), options);
    ASSERT_TRUE(r.ok()) << name << ": " << r;
    if (fs::path out = fs::path(src).replace_extension(".out"); fs::exists(out)) {
      EXPECT_EQ(r.output, ReadFile(out)) << name;
    }
    if (fs::path screen = fs::path(src).replace_extension(".screen"); fs::exists(screen)) {
      EXPECT_EQ(sim::ScreenText(*r.memory), ReadFile(screen)) << name;
    }
    fs::path picture = fs::path(TEVIX_EXAMPLES_DIR) / ".." / "docs" / "images" / (name + ".png");
    if (fs::exists(picture)) ExpectPicture(sim::RenderPicture(*r.memory), picture.string(), name);
  }
}

}  // namespace
}  // namespace tvx::harness
