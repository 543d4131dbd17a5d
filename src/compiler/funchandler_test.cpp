#include "compiler/funchandler.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

// A function handler wired to its own symbol table, as in a compilation.
class FuncFixture : public ::testing::Test {
 protected:
  FuncFixture() {
    syms_.SetPragma(&pragma_);
  }

  Line L(const std::string& text, int pragmaSet = 0) {
    Line l;
    l.text = text;
    l.filename = "dir/f.tvx";
    l.lineNo = ++lineNo_;
    l.pragmaSetIndex = pragmaSet;
    return l;
  }
  void Decl(const std::string& text, int pragmaSet = 0) {
    auto r = fh_.HandleFuncDecl(L(text, pragmaSet));
    ASSERT_TRUE(r.ok()) << text << ": " << r.error().message;
  }
  void Call(const std::string& text) {
    auto r = fh_.HandleFuncCall(L(text));
    ASSERT_TRUE(r.ok()) << text << ": " << r.error().message;
  }
  void Var(const std::string& name, VarKind kind, const std::string& scope = "") {
    ASSERT_TRUE(syms_.AddVar(name, scope, kind, 0, L("")).ok());
  }
  void Abs(const std::string& name, VarKind kind, uint16_t addr) {
    ASSERT_TRUE(syms_.AddAbsolute(name, fh_.CurrentFunction(), kind, addr, L("")).ok());
  }

  Pragma pragma_;
  SymbolTable syms_;
  LabelStack labels_{"_L"};
  ConstantStringHandler strs_;
  FunctionHandler fh_{syms_, labels_, strs_, pragma_};
  int lineNo_ = 0;
};

TEST_F(FuncFixture, ParametersWithDirectionsScopesAndAddresses) {
  Var("a", kVarByte);
  Var("b", kVarWord);
  Decl("FUNC f(a, out:b, io:{WORD c @ $FB})");
  const FuncDecl* f = fh_.FindFunc("f");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->params.size(), 3u);
  EXPECT_EQ(f->params[0].sym->FullName(), "a");
  EXPECT_EQ(f->params[0].direction, kDirIn);
  EXPECT_EQ(f->params[1].sym->FullName(), "b");
  EXPECT_EQ(f->params[1].direction, kDirOut);
  EXPECT_EQ(f->params[2].sym->FullName(), "f_c");
  EXPECT_EQ(f->params[2].direction, kDirIo);
  EXPECT_EQ(f->params[2].sym->flags, 0x1a);
  EXPECT_EQ(f->params[2].sym->absAddr, 0xFB);
  EXPECT_EQ(fh_.AbsoluteAddresses("f"), (std::set<uint16_t>{0xFB, 0xFC}));
  EXPECT_EQ(fh_.CurrentFunction(), "f");
  EXPECT_FALSE(f->params[0].sym->IsUsed()) << "declaring a parameter does not use it";

  // A braced name shadows a global of the same name; case of the direction is free.
  EXPECT_TRUE(fh_.EndFunction().size() == 2);
  Decl("FUNC g ( IN:{BYTE a} )");
  const FuncDecl* g = fh_.FindFunc("g");
  ASSERT_EQ(g->params.size(), 1u);
  EXPECT_EQ(g->params[0].sym->FullName(), "g_a");
  EXPECT_EQ(g->params[0].direction, kDirIn);
  EXPECT_EQ(g->declLine.lineNo, lineNo_);
}

TEST_F(FuncFixture, AbsoluteGlobalParametersAndLocalsAreRecorded) {
  ASSERT_TRUE(syms_.AddAbsolute("zp", "", kVarWord, 0x02, L("")).ok());
  Decl("FUNC f(zp {BYTE n})");
  EXPECT_EQ(fh_.AbsoluteAddresses("f"), (std::set<uint16_t>{0x02, 0x03}));
  Abs("t", kVarByte, 0xFFFF);
  Abs("w", kVarWord, 0xFFFF);  // the high byte wraps to $0000
  EXPECT_EQ(fh_.AbsoluteAddresses("f"), (std::set<uint16_t>{0x00, 0x02, 0x03, 0xFFFF}));
  EXPECT_TRUE(fh_.AbsoluteAddresses("nobody").empty());
}

TEST_F(FuncFixture, FailingDeclarationLeavesOpenFunctionsAsTheyWere) {
  Decl("FUNC outer");
  auto r = fh_.HandleFuncDecl(L("FUNC inner(nope)"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "dir/f.tvx:2: FUNC inner: parameter \"nope\" not declared");
  EXPECT_EQ(fh_.GetCurrentFunctions(), std::vector<std::string>{"outer"});
  EXPECT_FALSE(fh_.FuncExists("inner"));
}

TEST_F(FuncFixture, ErrorsOfLinesTheStatementsNeverHandOver) {
  // The statements' recognition already declines these lines; the handler
  // still answers them with its own messages.
  struct Case {
    bool call;
    const char* text;
    const char* want;
  } cases[] = {
      {false, "FUNC f(\"x)", "dir/f.tvx:1: unterminated string in line"},
      {false, "SUB f", "dir/f.tvx:2: not a FUNC declaration"},
      {true, "", "dir/f.tvx:3: CALL: empty line"},
      {true, "f(\"x)", "dir/f.tvx:4: unterminated string in line"},
      {true, "later()", "dir/f.tvx:5: function \"later\" not declared"},
  };
  for (const auto& c : cases) {
    Line l = L(c.text);
    std::string got = c.call ? fh_.HandleFuncCall(l).error().message : fh_.HandleFuncDecl(l).error().message;
    EXPECT_EQ(got, c.want) << c.text;
  }
  EXPECT_TRUE(fh_.GetCurrentFunctions().empty());
}

TEST_F(FuncFixture, EndFunctionClosesAllOpenFunctionsAsOneGroup) {
  EXPECT_EQ(fh_.EndFunction(), std::vector<std::string>{"\trts"});
  Decl("FUNC a");
  Decl("FUNC b");
  Decl("FUNC c");
  EXPECT_EQ(fh_.EndFunction(),
            (std::vector<std::string>{"\trts", "; @@FUNC_END a", "; @@FUNC_END b", "; @@FUNC_END c"}));
  EXPECT_EQ(fh_.CurrentFunction(), "");
  EXPECT_EQ(fh_.GroupMembers("b"), (std::vector<std::string>{"a", "b", "c"}));
  Decl("FUNC d");
  fh_.EndFunction();
  EXPECT_EQ(fh_.GroupMembers("d"), std::vector<std::string>{"d"});
}

TEST_F(FuncFixture, CallGraphRecordsDistinctCalleesOfTheInnermostFunction) {
  Decl("FUNC g");
  fh_.EndFunction();
  Decl("FUNC h");
  fh_.EndFunction();
  Call("g");
  EXPECT_TRUE(fh_.WasCalled("g"));
  Decl("FUNC f");
  Decl("FUNC f2");
  Call("h");
  Call("g()");
  Call("CALL h ( )");
  fh_.EndFunction();
  EXPECT_TRUE(fh_.Callees("f").empty());
  EXPECT_EQ(fh_.Callees("f2"), (std::vector<std::string>{"h", "g"}));
  EXPECT_FALSE(fh_.WasCalled("f"));
}

TEST_F(FuncFixture, OverlapRecordsCarryShortestCallChains) {
  // Each function: its absolute byte locals and its calls (callees first).
  struct Spec {
    std::string name;
    std::vector<uint16_t> bytes;
    std::vector<std::string> calls;
  } specs[] = {
      {"h", {0x02}, {}},
      {"g", {}, {"h"}},
      {"f", {0x02, 0x10}, {"g", "h"}},
      {"k", {0x10}, {}},  // shares $10 with f, but f never calls it
  };
  for (const auto& s : specs) {
    Decl("FUNC " + s.name);
    for (size_t i = 0; i < s.bytes.size(); ++i) Abs("v" + std::to_string(i), kVarByte, s.bytes[i]);
    for (const auto& c : s.calls) Call(c);
    fh_.EndFunction();
  }
  auto recs = fh_.AnalyzeAbsoluteOverlaps();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].func1, "f");
  EXPECT_EQ(recs[0].func2, "h");
  EXPECT_EQ(recs[0].address, 0x02);
  EXPECT_EQ(recs[0].callChain, (std::vector<std::string>{"f", "h"})) << "the direct call is the shortest chain";
}

TEST_F(FuncFixture, OverlapThroughAnIndirectCallAndSelfRecursion) {
  Decl("FUNC h");
  Abs("x", kVarByte, 0x02);
  fh_.EndFunction();
  Decl("FUNC g");
  Call("h");
  fh_.EndFunction();
  Decl("FUNC f");
  Abs("y", kVarByte, 0x02);
  Call("g");
  fh_.EndFunction();
  Decl("FUNC r");
  Abs("z", kVarWord, 0x40);
  Call("r");
  fh_.EndFunction();

  auto recs = fh_.AnalyzeAbsoluteOverlaps();
  ASSERT_EQ(recs.size(), 3u);
  std::map<std::string, const AbsoluteOverlap*> byPair;
  for (const auto& r : recs) byPair[r.func1 + ">" + r.func2 + Sprintf("@%x", r.address)] = &r;
  ASSERT_TRUE(byPair.count("f>h@2"));
  EXPECT_EQ(byPair["f>h@2"]->callChain, (std::vector<std::string>{"f", "g", "h"}));
  ASSERT_TRUE(byPair.count("r>r@40"));
  ASSERT_TRUE(byPair.count("r>r@41"));
  EXPECT_EQ(byPair["r>r@40"]->callChain, (std::vector<std::string>{"r"}));

  auto warning = fh_.AbsoluteOverlapWarning();
  ASSERT_TRUE(warning);
  EXPECT_EQ(RenderDiagnostic(*warning),
            "\nWarning: Detected overlapping absolute addresses in function call chains:\n\n"
            "  Address $0002 used by: f, h\n"
            "    2 function(s) share this address in overlapping call chains\n\n"
            "  Address $0040 used by: r\n"
            "    1 function(s) share this address in overlapping call chains\n\n"
            "  Address $0041 used by: r\n"
            "    1 function(s) share this address in overlapping call chains\n\n"
            "  These conflicts may cause data corruption when functions are active simultaneously.\n\n");
}

TEST_F(FuncFixture, UnusedAndRemovalSetsFollowPragmasAndGroups) {
  pragma_.AddPragma("_P_REMOVE_UNUSED", "1");  // set 1: remove on
  pragma_.AddPragma("_P_REMOVE_UNUSED", "0");  // set 2: remove off
  pragma_.AddPragma("_P_IGNORE_UNUSED", "yes");  // set 3: remove off, ignore on
  pragma_.AddPragma("_P_IGNORE_UNUSED", "");     // set 4: both off
  struct Group {
    std::vector<std::pair<std::string, int>> members;  // name, pragma set of its FUNC line
  } groups[] = {
      {{{"plain", 0}}},         // never called: warned
      {{{"ignored", 3}}},       // never called, ignore pragma: silent
      {{{"emptyval", 4}}},      // empty value is off: warned
      {{{"gone", 1}}},          // never called, removal pragma: removed
      {{{"kept", 1}}},          // called: stays
      {{{"ga", 1}, {"gb", 1}}},  // group, all with pragma, none called: removed
      {{{"ha", 1}, {"hb", 0}}},  // group, one with pragma: not removed, hb warned
      {{{"ia", 0}, {"ib", 0}}},  // group with only ib called: nothing
      {{{"onlyfromgone", 0}}},  // called only from a removed function: stays
  };
  for (const auto& g : groups) {
    for (const auto& [name, set] : g.members) Decl("FUNC " + name, set);
    fh_.EndFunction();
  }
  Decl("FUNC caller");
  Call("kept");
  Call("ib");
  fh_.EndFunction();
  Call("caller");
  // A call inside a function that is removed still counts: removal is not
  // transitive.
  Decl("FUNC gone2", 1);
  Call("onlyfromgone");
  fh_.EndFunction();

  std::vector<std::string> want = {
      "dir/f.tvx:1: warning: function 'plain' declared but never called",
      "dir/f.tvx:3: warning: function 'emptyval' declared but never called",
      "dir/f.tvx:9: warning: function 'hb' declared but never called",
  };
  std::vector<std::string> got;
  for (const auto& w : fh_.CheckUnusedFunctions()) {
    std::string text = RenderDiagnostic(w);
    got.push_back(text.substr(0, text.size() - 1));  // without its line feed
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(fh_.GetFunctionsToRemove(), (NameSet{"gone", "ga", "gb", "gone2"}));
  EXPECT_EQ(fh_.GetFunctionsWithRemovePragma(), (NameSet{"gone", "kept", "ga", "gb", "ha", "hb", "gone2"}));
}

}  // namespace
}  // namespace tvx
