// Every file of the standard library, checked for the shape all of them
// share: it compiles on its own after c64start (with the libraries it
// needs), also in the middle of straight-line code, which runs on across
// it; a second include, directly or through another library, adds nothing;
// it warns about nothing, and the pragmas it switches on for itself (long
// jumps, no unused warnings) are off again after it; it compiles where
// self-modifying code is forbidden; its functions go when nothing calls
// them and the program asks for that; and libsc defines exactly the short
// names of the libraries included before it.
//
// To add a library file, add a row to kLibraryFiles below (and its short
// names to kShortNames if libsc gives it some). Every test here runs over
// all rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/testing.h"
#include "runtime/run_tvx.h"
#include "util/format.h"
#include "util/strings.h"

namespace tvx::harness {
namespace {

struct LibraryFile {
  std::string path;                // as written between the angle brackets
  std::string guard;               // the define that marks it included
  std::vector<std::string> needs;  // libraries a program must include before it
  std::string includedBy;          // a library that includes it too, or ""
  std::string function;            // a function it declares and never calls itself, or ""
  std::string printed = "";        // what including it prints (#PRINT notes)
};

const std::string kMmc64Note = "mmc64lib: write access to the card is experimental\n";

// kLibraryFiles: one row per library file (c64start, which every program
// starts with, is the exception).
const std::vector<LibraryFile> kLibraryFiles = {
    {"c64defs.tvx", "__C64DEFS", {}, "koalalib.tvx", ""},
    {"c64kernal.tvx", "__C64KERNAL", {}, "", ""},
    {"c64scr.tvx", "__C64_SCR", {}, "koalalib.tvx", "lib_c64scr_blank"},
    {"cbmiolib.tvx", "__LIB_CBMIO", {}, "", "lib_cbmio_input"},
    {"decoutlib.tvx", "__LIB_DECOUT", {"cbmiolib.tvx"}, "", "lib_decout_decoutw"},
    {"multdivlib.tvx", "__LIB_MULTDIV", {}, "", "lib_multdiv_mult"},
    {"string.tvx", "__LIB_STRING", {}, "strlist.tvx", "lib_string_strlen"},
    {"memlib.tvx", "__LIB_MEM", {}, "strlist.tvx", "lib_mem_malloc"},
    {"strlist.tvx", "__LIB_STRLIST", {}, "strlist2.tvx", "lib_strlist_add"},
    {"strlist2.tvx", "__LIB_STRLIST2", {}, "", "lib_strlist2_str_to_strlist"},
    {"koalalib.tvx", "__LIB_KOALA", {}, "", "lib_koala_show"},
    {"libsc.tvx", "__LIB_SC", {}, "", ""},
    {"fat16/mmc64lib.tvx", "__LIB_MMC64", {}, "fat16/fat16lib.tvx", "lib_mmc64_status", kMmc64Note},
    {"fat16/fat16lowlib.tvx", "__LIB_FAT16LOW", {}, "fat16/fat16lib.tvx", "lib_fat16low_getlink", kMmc64Note},
    {"fat16/fat16lib.tvx", "__LIB_FAT16", {"multdivlib.tvx"}, "", "lib_fat16_dirnext", kMmc64Note},
};

struct ShortName {
  std::string alias, function;
};

// What libsc defines, per guard of the library the names belong to.
const std::vector<std::pair<std::string, std::vector<ShortName>>> kShortNames = {
    {"__LIB_FAT16",
     {{"mount", "lib_fat16_mount_partition"},
      {"fopen", "lib_fat16_fopen"},
      {"fcloses", "lib_fat16_fcloses"},
      {"fclose", "lib_fat16_fclose"},
      {"fblockwrite", "lib_fat16_fblockwrite"},
      {"fblockread", "lib_fat16_fblockread"},
      {"chdir", "lib_fat16_chdir"},
      {"dirstart", "lib_fat16_dirstart"},
      {"dirnext", "lib_fat16_dirnext"}}},
    {"__LIB_DECOUT", {{"decoutb", "lib_decout_decoutb"}, {"decoutw", "lib_decout_decoutw"}}},
    {"__LIB_STRING",
     {{"strncpy", "lib_string_strncpy"},
      {"strncat", "lib_string_strncat"},
      {"stpcpy", "lib_string_stpcpy"},
      {"strlen", "lib_string_strlen"},
      {"strchr", "lib_string_strchr"},
      {"strcpy", "lib_string_strcpy"},
      {"strcmp", "lib_string_strcmp"},
      {"memset", "lib_string_memset"},
      {"strcat", "lib_string_strcat"},
      {"strstr", "lib_string_strstr"},
      {"memcmp", "lib_string_memcmp"},
      {"memcpy", "lib_string_memcpy"}}},
    {"__LIB_STRLIST",
     {{"sl.strget", "lib_strlist_strget"},
      {"sl.count", "lib_strlist_count"},
      {"sl.get", "lib_strlist_get"},
      {"sl.add", "lib_strlist_add"},
      {"sl.free", "lib_strlist_free"}}},
    {"__LIB_STRLIST2", {{"str_to_strlist", "lib_strlist2_str_to_strlist"}}},
    {"__LIB_MEM",
     {{"malloc", "lib_mem_malloc"},
      {"free", "lib_mem_free"},
      {"mem_init", "lib_mem_init"},
      {"mem_defrag", "lib_mem_defrag"},
      {"mem_stats", "lib_mem_stats"}}},
    {"__LIB_MULTDIV", {{"mult32", "lib_multdiv_mult32"}, {"divmod", "lib_multdiv_divmod"}}},
};

std::string Include(const std::string& path) { return "#INCLUDE <" + path + ">\n"; }

std::string IncludeWithNeeds(const LibraryFile& f) {
  std::string s;
  for (const auto& n : f.needs) s += Include(n);
  return s + Include(f.path);
}

const LibraryFile* Find(const std::string& path) {
  for (const auto& f : kLibraryFiles) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

// Whether `f` includes `other`, directly or through the files it includes.
bool IncludesThrough(const LibraryFile& f, const LibraryFile& other) {
  for (const LibraryFile* by = Find(other.includedBy); by != nullptr; by = Find(by->includedBy)) {
    if (by->path == f.path) return true;
  }
  return false;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The lines of `asmText` from the echo of `from` up to the echo of `to`.
std::string Between(const std::string& asmText, const std::string& from, const std::string& to) {
  size_t a = asmText.find("; " + from + "\n");
  size_t b = asmText.find("; " + to + "\n", a == std::string::npos ? 0 : a);
  if (a == std::string::npos || b == std::string::npos) return "<missing: " + from + " .. " + to + ">";
  return asmText.substr(a, b - a);
}

TEST(LibraryFiles, CompileAloneInStraightLineCodeWithoutWarnings) {
  for (const auto& f : kLibraryFiles) {
    // Code before and after the include runs; an IF after it uses short
    // branches (long jumps are off again) and an unused variable after it is
    // reported (the library switched its own warnings back on).
    auto r = RunTvx("#INCLUDE <c64start.tvx>\n"
                    "POKE $c000 WITH 1\n" +
                    IncludeWithNeeds(f) + "#IFNDEF " + f.guard + "\n#PRINT guard not defined\n#IFEND\n" +
                    "POKE $c001 WITH 2\n"
                    "BYTE ljx = 1\n"
                    "IF ljx = 1\n"
                    "POKE $c002 WITH 3\n"
                    "ENDIF\n"
                    "BYTE unusedafter\n");
    ASSERT_TRUE(r.ok()) << f.path << ": " << r;
    EXPECT_EQ(r.PeekBytes(0xc000, 3), (std::vector<uint8_t>{1, 2, 3})) << f.path;
    EXPECT_EQ(Count(Between(r.asmText, "IF ljx = 1", "POKE $c002 WITH 3"), "jmp"), 0u)
        << f.path << ": long jumps still on after the include";
    EXPECT_EQ(Count(r.compilerStderr, "\n"), 1u) << f.path << ":\n" << r.compilerStderr;
    EXPECT_NE(r.compilerStderr.find(": warning: variable 'unusedafter' declared but never used\n"), std::string::npos)
        << f.path << ":\n" << r.compilerStderr;
    EXPECT_EQ(r.compilerStdout, f.printed) << f.path;
  }
}

TEST(LibraryFiles, CompileWhereSelfModifyingCodeIsForbidden) {
  // Programs that run from ROM forbid self-modifying code; on a C64 the
  // library does without it.
  for (const auto& f : kLibraryFiles) {
    auto o = tvx::testing::CompileProgram("#INCLUDE <c64start.tvx>\n#PRAGMA _P_USE_IMMUTABLE_CODE 1\n" +
                                          IncludeWithNeeds(f));
    EXPECT_TRUE(o.ok) << f.path << ": " << o.error << "\n" << o.err;
  }
}

TEST(LibraryFiles, SecondIncludeAddsNothing) {
  for (const auto& f : kLibraryFiles) {
    std::string twice = IncludeWithNeeds(f) + Include(f.path);
    std::vector<std::string> programs = {twice};
    if (!f.includedBy.empty()) {
      // Directly, then through the other library; and the other way round.
      const LibraryFile* by = Find(f.includedBy);
      ASSERT_NE(by, nullptr) << f.includedBy;
      programs.push_back(IncludeWithNeeds(f) + IncludeWithNeeds(*by));
      programs.push_back(IncludeWithNeeds(*by) + Include(f.path));
    }
    for (const auto& p : programs) {
      auto r = RunTvx("#INCLUDE <c64start.tvx>\n" + p);
      ASSERT_TRUE(r.ok()) << p << r;
      if (!f.function.empty()) {
        EXPECT_EQ(Count(r.asmText, "; @@FUNC_BEGIN " + f.function + "\n"), 1u) << p;
      }
    }
  }
}

TEST(LibraryFiles, UncalledFunctionsGoWhenTheProgramAsksForIt) {
  // With _P_REMOVE_UNUSED on before the includes, a program that calls
  // nothing keeps no library function and still assembles and runs.
  for (const auto& f : kLibraryFiles) {
    if (f.function.empty()) continue;
    auto r = RunTvx("#INCLUDE <c64start.tvx>\n#PRAGMA _P_REMOVE_UNUSED 1\n" + IncludeWithNeeds(f) +
                    "POKE $c000 WITH 1\n");
    ASSERT_TRUE(r.ok()) << f.path << ": " << r;
    EXPECT_EQ(r.Peek(0xc000), 1) << f.path;
    EXPECT_EQ(r.asmText.find("\n" + f.function + "\n"), std::string::npos) << f.path << ": not removed";
  }
}

// The #PRINT lines of a program that asks, for every short name, whether it
// is defined and what it stands for.
std::string AskShortNames() {
  std::string s;
  for (const auto& [guard, names] : kShortNames) {
    for (const auto& n : names) s += "#IFDEF " + n.alias + "\n#PRINT " + n.alias + "\n#IFEND\n";
  }
  return s;
}

// The answer to AskShortNames when the libraries with these guards are in.
std::string ShortNamesOf(const std::vector<std::string>& guards) {
  std::string s;
  for (const auto& [guard, names] : kShortNames) {
    if (std::find(guards.begin(), guards.end(), guard) == guards.end()) continue;
    for (const auto& n : names) s += n.function + "\n";
  }
  return s;
}

TEST(LibraryFiles, LibscFollowsTheGuardsDefinedBeforeIt) {
  std::vector<std::vector<std::string>> cases = {{}};
  std::vector<std::string> all;
  for (const auto& [guard, names] : kShortNames) {
    cases.push_back({guard});
    all.push_back(guard);
  }
  cases.push_back(all);
  for (const auto& guards : cases) {
    std::string src;
    for (const auto& g : guards) src += "#DEFINE " + g + " = 1\n";
    auto o = tvx::testing::CompileProgram(src + Include("libsc.tvx") + AskShortNames());
    ASSERT_TRUE(o.ok) << o.error << o.err;
    EXPECT_EQ(o.out, ShortNamesOf(guards)) << Join(guards, " ");
  }
}

TEST(LibraryFiles, LibscNamesTheFunctionsOfTheLibrariesBeforeIt) {
  for (const auto& f : kLibraryFiles) {
    // Included after libsc, the library gets no short names.
    auto before = tvx::testing::CompileProgram("#INCLUDE <c64start.tvx>\n" + Include("libsc.tvx") +
                                               IncludeWithNeeds(f) + AskShortNames());
    ASSERT_TRUE(before.ok) << f.path << ": " << before.error << before.err;
    EXPECT_EQ(before.out, f.printed) << f.path;

    // Included before it, exactly its own (and those of what it includes);
    // each names a function the assembler finds.
    std::string refs;
    int n = 0;
    for (const auto& [guard, names] : kShortNames) {
      if (guard != f.guard) continue;
      for (const auto& sn : names) refs += Sprintf("WORD shortref%d = @%s\n", n++, sn.alias);
    }
    auto r = RunTvx("#INCLUDE <c64start.tvx>\n" + IncludeWithNeeds(f) + Include("libsc.tvx") + AskShortNames() +
                    refs);
    ASSERT_TRUE(r.ok()) << f.path << ": " << r;
    std::vector<std::string> in = {f.guard};
    for (const auto& need : f.needs) in.push_back(Find(need) ? Find(need)->guard : need);
    for (const auto& other : kLibraryFiles) {
      if (IncludesThrough(f, other)) in.push_back(other.guard);
    }
    EXPECT_EQ(r.compilerStdout, f.printed + ShortNamesOf(in)) << f.path;
  }
}

TEST(LibraryFiles, IncludesComeFromTheLibraryTheEnvironmentNames) {
  // The same tests run with TVXLIBPATH set to the project's lib/ and
  // without it; this one shows which source the run is using.
  auto o = tvx::testing::CompileProgram(Include("nosuch.tvx"));
  const char* libpath = std::getenv("TVXLIBPATH");
  if (libpath && *libpath) {
    EXPECT_NE(o.error.find(Sprintf("library include not found: %s/nosuch.tvx", libpath)), std::string::npos)
        << o.error;
  } else {
    EXPECT_NE(o.error.find("embedded library include not found: <nosuch.tvx>"), std::string::npos) << o.error;
  }
}

}  // namespace
}  // namespace tvx::harness
